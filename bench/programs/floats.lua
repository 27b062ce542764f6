local x = 0.0
for i = 0, 18000000 - 1 do
  x = x * 0.5 + i % 10
end
print(x)
