-- The counting loop of count.pasm: s := 0 + 1 + ... + (n - 1).
local n = tonumber(arg[1])
local i, s = 0, 0
while i < n do
  s = s + i
  i = i + 1
end
print(s)
