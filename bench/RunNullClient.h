#pragma once

#include <vector>

// The null client: registers on each port, reads lines and answers PING,
// nothing else. The floor every other client is measured against. Returns
// when every server has closed its connection.
int RunNullClient(const std::vector<int>& ports);
