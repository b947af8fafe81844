#pragma once

// The null client: registers, reads lines and answers PING, nothing else.
// The floor every other client is measured against. Returns when the
// server closes the connection.
int RunNullClient(int port);
