x = 0.0
for i in range(18000000):
    x = x * 0.5 + i % 10
print(x)
