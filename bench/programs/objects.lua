local Point = {}
Point.__index = Point
function Point.new(a, b) return setmetatable({x = a, y = b}, Point) end
local sum = 0
for i = 0, 2500000 - 1 do
  local p = Point.new(i, 3)
  sum = (sum + p.x + p.y) % 1000003
end
print(sum)
