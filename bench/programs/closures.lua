local function makeCounter(step)
  local count = 0
  return function()
    count = (count + step) % 1000
    return count
  end
end
local function run(rounds)
  local total = 0
  for r = 0, rounds - 1 do
    local next = makeCounter(r % 5 + 1)
    local add = function(x) total = (total + x) % 99991 end
    for i = 0, 99 do
      add(next())
    end
  end
  return total
end
print(run(30000))
