v = []
for i in range(5000000):
    v.append(i % 1000)
total = 0
j = 0
while j < len(v):
    total = (total + v[j]) % 1000003
    j += 1
print(str(len(v)) + " " + str(total))
