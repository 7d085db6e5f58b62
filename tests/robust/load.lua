-- load.lua: a mixed load of GET and POST requests for wrk, every response checked byte for byte.
--   wrk ... -s load.lua URL -- DIR
-- DIR holds, for each kind of request k = 0, 1, ...: k.method (GET or POST), k.data (the query
-- string or the body, with @ID@ where the request's number goes) and k.head and k.tail, the
-- response body that the program gives when run directly, cut around the number. Each request
-- gets a number of nine digits that tells its kind (number modulo the kinds); the program prints
-- it back once (as the page's seed, or in an error message), so every response can be checked
-- against what the program gives directly for exactly that request.
-- At the end one line goes to standard output:
--   RESULT requests=N checked=N wrong=N errors=N

local threads = {}
local nextid = 0

local function slurp(path)
  local f = assert(io.open(path, "rb"))
  local s = f:read("*a")
  f:close()
  return s
end

function setup(thread)
  thread:set("tid", nextid)
  nextid = nextid + 1
  table.insert(threads, thread)
end

function init(args)
  dir = args[1]
  kinds = {}
  local k = 0
  while true do
    local f = io.open(dir .. "/" .. k .. ".method", "rb")
    if not f then break end
    f:close()
    kinds[k] = {
      method = slurp(dir .. "/" .. k .. ".method"):gsub("%s+$", ""),
      data = slurp(dir .. "/" .. k .. ".data"),
      head = slurp(dir .. "/" .. k .. ".head"),
      tail = slurp(dir .. "/" .. k .. ".tail"),
    }
    k = k + 1
  end
  nkinds = k
  counter = 0
  checked = 0
  wrong = 0
  path = wrk.path
end

function request()
  local id = 100000000 + (tid * 10000000 + counter) * nkinds + counter % nkinds
  counter = counter + 1
  local kind = kinds[id % nkinds]
  local data = kind.data:gsub("@ID@", tostring(id))
  local headers = { ["User-Agent"] = "NivaroRobust/1.0" }
  if kind.method == "GET" then
    return wrk.format("GET", path .. "?" .. data, headers)
  end
  headers["Content-Type"] = "application/x-www-form-urlencoded"
  return wrk.format("POST", path, headers, data)
end

function response(status, headers, body)
  local s, e = body:find("%d%d%d%d%d%d%d%d%d")
  local ok = false
  if status == 200 and s then
    local id = tonumber(body:sub(s, e))
    local kind = kinds[id % nkinds]
    ok = body:sub(1, s - 1) == kind.head and body:sub(e + 1) == kind.tail
  end
  checked = checked + 1
  if not ok then
    wrong = wrong + 1
    if wrong <= 3 then
      io.stderr:write("wrong response (status " .. status .. "): " .. body:sub(1, 300) .. "\n")
    end
  end
end

function done(summary, latency, requests)
  local c, w = 0, 0
  for _, t in ipairs(threads) do
    c = c + t:get("checked")
    w = w + t:get("wrong")
  end
  local e = summary.errors
  local errors = e.connect + e.read + e.write + e.status + e.timeout
  io.write(string.format("RESULT requests=%d checked=%d wrong=%d errors=%d\n",
    summary.requests, c, w, errors))
end
