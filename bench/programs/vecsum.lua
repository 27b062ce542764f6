local v = {}
for i = 0, 10000000 - 1 do
  v[#v + 1] = i & 127
end
local n = #v
local sum = 0
for j = 1, n do
  sum = sum + v[j]
end
print(n .. " " .. sum)
