local Vec = {}
Vec.__index = Vec
function Vec.new(a) return setmetatable({x = a}, Vec) end
Vec.__add = function(a, b) return Vec.new((a.x + b.x) % 1000003) end
local total = Vec.new(0)
local one = Vec.new(1)
for i = 0, 1800000 - 1 do
  total = total + one
end
print(total.x)
