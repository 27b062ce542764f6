class Point:
    def __init__(self, a, b):
        self.x = a
        self.y = b
total = 0
for i in range(2500000):
    p = Point(i, 3)
    total = (total + p.x + p.y) % 1000003
print(total)
