local counts, ncounts = {}, 0
for i = 0, 1000000 - 1 do
  local key = "w" .. (i % 1000)
  if counts[key] ~= nil then
    counts[key] = counts[key] + 1
  else
    counts[key] = 1
    ncounts = ncounts + 1
  end
end
local big, nbig = {}, 0
for j = 0, 1000000 - 1 do
  big["k" .. j] = j
  nbig = nbig + 1
end
local sum = 0
for k = 0, 1000000 - 1 do
  sum = (sum + big["k" .. k]) % 1000003
end
print(ncounts .. " " .. counts["w7"] .. " " .. nbig .. " " .. sum)
