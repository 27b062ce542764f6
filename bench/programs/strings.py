matches = 0
text = ""
for i in range(1000000):
    text = "item" + str(i % 100)
    if text == "item42":
        matches += 1
print(text + " " + str(matches))
