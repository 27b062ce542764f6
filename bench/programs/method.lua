local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({count = 0}, Counter) end
function Counter:step(n) self.count = (self.count + n) % 1000003 end
local counter = Counter.new()
for i = 0, 10000000 - 1 do
  counter:step(i)
end
print(counter.count)
