local matches = 0
local text = ""
for i = 0, 1000000 - 1 do
  text = "item" .. (i % 100)
  if text == "item42" then matches = matches + 1 end
end
print(text .. " " .. matches)
