local Entity = {}
Entity.__index = Entity
function Entity.new(id)
  return setmetatable({id = id, x = id % 320, y = id % 240, speed = 1 + id % 3, state = "walk",
    hits = 0, path = {1, 0, -1, 0, 1, 1, -1, -1}}, Entity)
end
function Entity:direction(frame)
  return self.path[(frame + self.id) % 8 + 1]
end
function Entity:move(frame)
  self.x = self.x + self:direction(frame) * self.speed
  self.y = self.y + self:direction(frame + 3) * self.speed
end
function Entity:wrap()
  if self.x < 0 then self.x = self.x + 320 end
  if self.x >= 320 then self.x = self.x - 320 end
  if self.y < 0 then self.y = self.y + 240 end
  if self.y >= 240 then self.y = self.y - 240 end
end
function Entity:update(frame)
  if self.state == "walk" then
    self:move(frame)
    self:wrap()
    if (self.x + self.y) % 50 == 0 then
      self.state = "hit"
      self.hits = self.hits + 1
    end
  else
    self.state = "walk"
  end
end
function Entity:label()
  return self.state .. " " .. self.id .. " at " .. self.x .. "," .. self.y
end
local world = {}
for i = 0, 1000 - 1 do
  world[#world + 1] = Entity.new(i)
end
local labelBytes = 0
for frame = 0, 600 - 1 do
  for i = 1, 1000 do
    world[i]:update(frame)
  end
  labelBytes = labelBytes + #world[frame % 1000 + 1]:label()
end
local hits, places = 0, 0
for i = 1, 1000 do
  local e = world[i]
  hits = hits + e.hits
  places = (places + e.x * 240 + e.y) % 1000003
end
print(hits .. " " .. places .. " " .. labelBytes)
