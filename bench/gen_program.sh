#!/usr/bin/env bash
# Writes the same program of about N lines of ordinary code in this language
# and in Lua (program.vrl and program.lua in DIR), for timing parse and compile
# as programs grow. The program is N/40 units of 39 lines (a class with two
# members, a constructor and two methods; a function with locals, a for, a
# while, an if/else, calls and text) and one line per unit in the main part
# that calls the unit; running it prints one checksum, the same in both.
# Numbers stay small and positive, so 32-bit integers and C's % give what
# Lua's 64-bit integers and floored % give.
#
#   gen_program.sh N DIR
set -euo pipefail
N=$1; DIR=$2
UNITS=$(( N / 40 > 0 ? N / 40 : 1 ))

# Each template is the head, the unit, the call and the foot, separated by
# lines "%%". In the unit and the call, @K@ is the unit's number and @M@, @S@
# and @L@ numbers derived from it, so that units differ.
read -r -d '' VRL <<'EOF' || true
var checksum = 0;
%%
// unit @K@: a counter with a label
class Item@K@ {
    var count;
    var label;
    function Item@K@(start) {
        this.count = start;
        this.label = "item" + start;
    }
    function step(n) {
        var next = (this.count + n * @M@) % 1000;
        this.count = next;
        return next;
    }
    function named(text) {
        if (this.label == text) {
            return 1;
        }
        return 0;
    }
};
function work@K@(limit) {
    var item = new Item@K@(@S@);
    var total = 0;
    for (var i = 0; i < limit; i++) {
        total += item.step(i);
    }
    var j = limit;
    while (j > 0) {
        if (j % 3 == 0) {
            total += j * 2;
        } else {
            total += 1;
        }
        j--;
    }
    var name = "item" + @S@;
    total += item.named(name);
    return total % 100000;
}
%%
checksum = (checksum + work@K@(@L@)) % 1000003;
%%
print("checksum " + checksum);
EOF

# Lua's main chunk holds at most 200 locals, so the Lua classes and functions
# are globals, as this language's are.
read -r -d '' LUA <<'EOF' || true
local checksum = 0
%%
-- unit @K@: a counter with a label
Item@K@ = {}
Item@K@.__index = Item@K@
function Item@K@.new(start)
    local self = setmetatable({}, Item@K@)
    self.count = start
    self.label = "item" .. start
    return self
end
function Item@K@:step(n)
    local next = (self.count + n * @M@) % 1000
    self.count = next
    return next
end
function Item@K@:named(text)
    if self.label == text then
        return 1
    end
    return 0
end
function work@K@(limit)
    local item = Item@K@.new(@S@)
    local total = 0
    for i = 0, limit - 1 do
        total = total + item:step(i)
    end
    local j = limit
    while j > 0 do
        if j % 3 == 0 then
            total = total + j * 2
        else
            total = total + 1
        end
        j = j - 1
    end
    local name = "item" .. @S@
    total = total + item:named(name)
    return total % 100000
end
%%
checksum = (checksum + work@K@(@L@)) % 1000003
%%
print("checksum " .. checksum)
EOF

# Writes TEMPLATE with UNITS units to FILE: all units first, then all calls,
# since a Lua function exists only once its statement has run.
emit() {
  awk -v units="$UNITS" -v text="$1" 'BEGIN {
    split(text, part, "\n%%\n")
    printf "%s\n", part[1]
    for (s = 2; s <= 3; s++)
      for (k = 0; k < units; k++) {
        t = part[s]
        gsub(/@K@/, k, t); gsub(/@M@/, k % 7 + 1, t); gsub(/@S@/, k % 10, t); gsub(/@L@/, k % 5 + 3, t)
        printf "%s\n", t
      }
    printf "%s\n", part[4]
  }' >"$2"
}

emit "$VRL" "$DIR/program.vrl"
emit "$LUA" "$DIR/program.lua"
