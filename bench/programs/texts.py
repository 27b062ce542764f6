# The text methods as a parser of a level file uses them: split the file
# into lines, strip them, pass over comments, cut "key = value" at the "="
# and split the value's fields.
level = ""
for i in range(100):
    level += "  tile" + str(i % 7) + " = wall,floor," + str(i) + "  \n"
    level += "# comment " + str(i) + "\n"
    level += "name" + str(i) + "=Room " + str(i) + "\n"
keys = fields = walls = nbytes = 0
for rnd in range(300):
    for raw in level.split("\n"):
        line = raw.strip()
        if len(line) == 0 or line.startswith("#"):
            continue
        at = line.index("=")
        key = line[:at].strip()
        value = line[at + 1:].strip()
        if key.startswith("tile"):
            parts = value.split(",")
            fields += len(parts)
            if parts[0] == "wall":
                walls += 1
        keys += 1
        nbytes += len(key) + len(value)
print(str(keys) + " " + str(fields) + " " + str(walls) + " " + str(nbytes))
