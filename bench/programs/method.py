class Counter:
    def __init__(self):
        self.count = 0
    def step(self, n):
        self.count = (self.count + n) % 1000003
counter = Counter()
for i in range(10000000):
    counter.step(i)
print(counter.count)
