local function free(cols, up, down, row, col, n)
  if cols[col + 1] ~= 0 then return false end
  if up[row + col + 1] ~= 0 then return false end
  return down[row - col + n] == 0
end
local function place(cols, up, down, row, n)
  if row == n then return 1 end
  local found = 0
  for col = 0, n - 1 do
    if free(cols, up, down, row, col, n) then
      cols[col + 1] = 1
      up[row + col + 1] = 1
      down[row - col + n] = 1
      found = found + place(cols, up, down, row + 1, n)
      cols[col + 1] = 0
      up[row + col + 1] = 0
      down[row - col + n] = 0
    end
  end
  return found
end
local function queens(n)
  local cols, up, down = {}, {}, {}
  for i = 1, n do cols[i] = 0 end
  for i = 1, 2 * n - 1 do up[i] = 0; down[i] = 0 end
  return place(cols, up, down, 0, n)
end
for n = 4, 11 do
  print(n .. " queens: " .. queens(n))
end
