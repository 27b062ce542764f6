local sum = 0
for i = 0, 80000000 - 1 do
  sum = (sum + i % 7) % 1000003
end
print(sum)
