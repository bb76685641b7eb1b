// Branch coverage of a built content folder: every episode played headless through the real
// client against a reference server started on a free loopback port, in fast mode with
// automatic advance, once per answer of its widest question (run r chooses answer r of every
// question, or its last when it has fewer), so every branch is chosen at least once. The
// client reports the lines it processes (quorvel --trace-lines); the report gives per
// episode the lines reached, each question's answers chosen, the lines never reached and
// every error line of the device logs.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace content {

struct CoverOptions {
    std::filesystem::path folder;      // the built content folder
    std::filesystem::path client;      // quorvel
    std::filesystem::path server;      // quorvel-server
    std::filesystem::path reportDir;   // coverage.txt and coverage.html are written here
    std::vector<std::string> episodes; // asset keys; empty: every episode of the world
    int jobs = 0;                      // clients at once; 0: half the cores
    double runSeconds = 180;           // real-time bound of one run
};

struct QuestionCoverage {
    int line = 0;                     // of its "질문@", from 1
    std::vector<std::string> answers; // captions
    std::vector<int> answerLines;     // of each "답@"
    std::set<int> chosen;             // answer numbers from 1
};

struct EpisodeCoverage {
    std::string key;
    int lines = 0;
    std::set<int> reached; // line numbers from 1
    std::vector<QuestionCoverage> questions;
    int runs = 0;
    bool ended = false;                // some run reached the episode's end or its ending title
    std::vector<std::string> problems; // errors logged, runs that timed out or failed to start
};

struct CoverReport {
    std::vector<EpisodeCoverage> episodes;
    std::string error; // set when the run could not be made at all
    bool ok() const;   // every answer chosen, nothing logged as an error
};

CoverReport cover(const CoverOptions& options);

std::string coverText(const CoverReport& report);
std::string coverHtml(const CoverReport& report);

} // namespace content
