-- The text functions as a parser of a level file uses them: split the file
-- into lines, trim them, pass over comments, cut "key = value" at the "="
-- and split the value's fields.
local function split(text, sep)
  local parts, start = {}, 1
  while true do
    local at = string.find(text, sep, start, true)
    if not at then parts[#parts + 1] = string.sub(text, start); return parts end
    parts[#parts + 1] = string.sub(text, start, at - 1)
    start = at + #sep
  end
end
local function trim(text) return (string.match(text, "^%s*(.-)%s*$")) end

local level = ""
for i = 0, 99 do
  level = level .. "  tile" .. (i % 7) .. " = wall,floor," .. i .. "  \n"
  level = level .. "# comment " .. i .. "\n"
  level = level .. "name" .. i .. "=Room " .. i .. "\n"
end
local keys, fields, walls, bytes = 0, 0, 0, 0
for round = 0, 299 do
  local lines = split(level, "\n")
  for n = 1, #lines do
    local line = trim(lines[n])
    if #line ~= 0 and string.sub(line, 1, 1) ~= "#" then
      local at = string.find(line, "=", 1, true)
      local key = trim(string.sub(line, 1, at - 1))
      local value = trim(string.sub(line, at + 1))
      if string.sub(key, 1, 4) == "tile" then
        local parts = split(value, ",")
        fields = fields + #parts
        if parts[1] == "wall" then walls = walls + 1 end
      end
      keys = keys + 1
      bytes = bytes + #key + #value
    end
  end
end
print(keys .. " " .. fields .. " " .. walls .. " " .. bytes)
