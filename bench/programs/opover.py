class Vec:
    def __init__(self, a):
        self.x = a
    def __add__(self, other):
        return Vec((self.x + other.x) % 1000003)
total = Vec(0)
one = Vec(1)
for i in range(1800000):
    total = total + one
print(total.x)
