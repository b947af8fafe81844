/*
 * Makes repeatable filler text for the bench. The seed alone fixes the sequence of words and
 * numbers, and the length only decides where it is cut, so a shorter text is the beginning of a
 * longer one with the same seed.
 */
#pragma once

#include <QByteArray>

#include <cstdint>
#include <iterator>

// Chat-like text: words from a vocabulary in a fixed pseudo-random order, so
// a client that packs its scrollback gets no easier input than real chat.
inline QByteArray ChatWords(std::uint32_t seed, qsizetype length)
{
    static const char* const kWords[] = {
        "the",     "and",    "that",     "have",    "for",      "not",     "with",    "you",
        "this",    "but",    "from",     "they",    "we",       "say",     "her",     "she",
        "or",      "an",     "will",     "my",      "one",      "all",     "would",   "there",
        "their",   "what",   "so",       "up",      "out",      "if",      "about",   "who",
        "get",     "which",  "go",       "me",      "when",     "make",    "can",     "like",
        "time",    "no",     "just",     "him",     "know",     "take",    "people",  "into",
        "year",    "your",   "good",     "some",    "could",    "them",    "see",     "other",
        "than",    "then",   "now",      "look",    "only",     "come",    "its",     "over",
        "think",   "also",   "back",     "after",   "use",      "two",     "how",     "our",
        "work",    "first",  "well",     "way",     "even",     "new",     "want",    "because",
        "any",     "these",  "give",     "day",     "most",     "us",      "kernel",  "build",
        "patch",   "server", "release",  "config",  "lol",      "thanks",  "anyone",  "crash",
        "compile", "branch", "merge",    "weekend", "coffee",   "tonight", "maybe",   "really",
        "works",   "broken", "tomorrow", "error",   "question", "please",  "exactly", "nice",
    };
    QByteArray text;
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
    std::uint32_t state = seed * 2654435761u + 1u;
    while (text.size() < length) {
        state = state * 1664525u + 1013904223u;
        if (!text.isEmpty())
            text += ' ';
        // The low bits of such a generator repeat after a few steps, hence the shifts. About one
        // entry in 13 is a number from 0 to 9999.
        if ((state >> 8) % 13 == 0)
            text += QByteArray::number((state >> 12) % 10000);
        else
            text += kWords[(state >> 16) % std::size(kWords)];
    }
    // The loop ends at or past the length, so the last word may be cut: seed 0 starts with "time",
    // and a length of 3 returns "tim".
    return text.left(length);
}
