local v = {}
for i = 0, 5000000 - 1 do
  v[#v + 1] = i % 1000
end
local sum = 0
local j = 0
while j < #v do
  sum = (sum + v[j + 1]) % 1000003
  j = j + 1
end
print(#v .. " " .. sum)
