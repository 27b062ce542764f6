local Pair = {}
Pair.__index = Pair
function Pair.new(x, y) return setmetatable({a = x, b = y}, Pair) end
local pairs = {}
for i = 0, 1000000 - 1 do
  pairs[#pairs + 1] = Pair.new(i, i % 7)
end
local sum = 0
for j = 1, #pairs do
  local p = pairs[j]
  sum = (sum + p.a + p.b) % 1000003
end
print(#pairs .. " " .. sum)
