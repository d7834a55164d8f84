-- W3fib: recursive Fibonacci.
local function fib(n)
  if n < 2 then return n else return fib(n - 1) + fib(n - 2) end
end
SetVariable('fib', fib(24))
