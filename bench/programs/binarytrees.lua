local Node = {}
Node.__index = Node
function Node.new(l, r) return setmetatable({left = l, right = r}, Node) end
function Node:check()
  if self.left == nil then return 1 end
  return 1 + self.left:check() + self.right:check()
end
local function bottomUp(depth)
  if depth > 0 then return Node.new(bottomUp(depth - 1), bottomUp(depth - 1)) end
  return Node.new(nil, nil)
end
local minDepth, maxDepth = 4, 14
local stretchDepth = maxDepth + 1
print("stretch tree of depth " .. stretchDepth .. " check: " .. bottomUp(stretchDepth):check())
local longLived = bottomUp(maxDepth)
for depth = minDepth, maxDepth, 2 do
  local iterations = 1 << (maxDepth - depth + minDepth)
  local check = 0
  for _ = 1, iterations do
    check = check + bottomUp(depth):check()
  end
  print(iterations .. " trees of depth " .. depth .. " check: " .. check)
end
print("long lived tree of depth " .. maxDepth .. " check: " .. longLived:check())
