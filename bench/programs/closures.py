def make_counter(step):
    count = 0
    def next_value():
        nonlocal count
        count = (count + step) % 1000
        return count
    return next_value

def run(rounds):
    total = 0
    for r in range(rounds):
        nxt = make_counter(r % 5 + 1)
        def add(x):
            nonlocal total
            total = (total + x) % 99991
        for i in range(100):
            add(nxt())
    return total

print(run(30000))
