#pragma once

#include "CClientProcess.h"

// The clients compared. Each keeps every line in its scrollback, logs the
// channel, and lives in its throw-away folder only (HOME points there too).

// The program under test, headless, logging on as by default.
SClientKind TarvoClient(const QString& program);

// This bench program itself in its null-client mode: reads lines, answers PING.
SClientKind NullClient(const QString& benchProgram);

// Terminal client in a pseudo-terminal; autolog on.
SClientKind IrssiClient(const QString& program);

// Headless client; its logger plugin is on by default.
SClientKind WeechatClient(const QString& program);

// The GUI clients in a real window of width x height at the top left of the
// X display, logging on, each with its own home.
SClientKind TarvoWindowClient(const QString& program, const QByteArray& display, int width,
                              int height);
SClientKind HexChatClient(const QString& program, const QByteArray& display, int width, int height);

// A bare Qt Widgets window that connects nowhere: the toolkit's own floor.
SClientKind EmptyQtWindowClient(const QString& program, const QByteArray& display);
