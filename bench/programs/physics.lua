local Particle = {}
Particle.__index = Particle
function Particle.new(x, y, vx, vy) return setmetatable({x = x, y = y, vx = vx, vy = vy}, Particle) end
local particles = {}
for i = 0, 1000 - 1 do
  particles[#particles + 1] = Particle.new((i % 256) + 0.0, (i % 200) + 0.0, (i % 17 - 8) + 0.0, (i % 13 - 6) + 0.0)
end
local dt = 0.125
local gravity = -1.0
for step = 0, 3000 - 1 do
  for i = 1, 1000 do
    local p = particles[i]
    local vx = p.vx
    local vy = p.vy + gravity * dt
    local x = p.x + vx * dt
    local y = p.y + vy * dt
    if x < 0.0 then
      x = -x
      vx = -vx
    end
    if x > 256.0 then
      x = 512.0 - x
      vx = -vx
    end
    if y < 0.0 then
      y = -y
      vy = -vy
    end
    p.x = x
    p.y = y
    p.vx = vx
    p.vy = vy
  end
end
local checksum = 0
for i = 1, 1000 do
  local p = particles[i]
  checksum = (checksum + math.tointeger(p.x * 64.0) + math.tointeger(p.y * 64.0) * 3 + math.tointeger(p.vy * 8.0)) % 1000003
end
print(checksum)
