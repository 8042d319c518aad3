-- Conformance data is checked in full, or every N-th case when UW_SAMPLE=N
-- is set. CTest sets it from the build's UW_TEST_SAMPLE (1 unless configured
-- otherwise, whatever the caller's environment holds): the reliability runs
-- choose 50 for the whole suite under valgrind and under collector stress,
-- which run it many times slower.
local stride = math.max(1, math.floor(tonumber(os.getenv("UW_SAMPLE") or "") or 1))
local sample = { stride = stride }

-- True for the k-th case (counted from 1) when it is one to check.
function sample.take(k) return (k - 1) % stride == 0 end

return sample
