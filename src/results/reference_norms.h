#pragma once

#include "results/result_analysis.h"
#include "results/run_measures.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace owl {

// The reference group of a site: from result files of one task, per age band and sex, the count,
// mean and standard deviation of every run measure, and its percentiles where the group is large
// enough. These are the site's own figures, not published norms.

// An age band in whole years of AgeYear, both ends included.
struct AgeBand {
    int From = 0;
    int To = 0;
    std::string label() const; // "6-7"
    bool operator==(const AgeBand&) const = default;
};

// "6-7,8-9,10-12": ascending bands that do not overlap, years 0 to 150. Nothing (and error set)
// for any other text.
std::optional<std::vector<AgeBand>> parseAgeBands(const std::string& text, std::string& error);
const std::vector<AgeBand>& defaultAgeBands();

// Percentiles are kept where a measure has at least this many runs in a group ...
inline constexpr int kPercentileMinimumRuns = 30;
// ... and a group smaller than this gives no z-score at all.
inline constexpr int kNormsMinimumRuns = 20;
inline constexpr const char* kTooFewRunsText = "参照群が少なすぎます";
// The points of the percentile table.
const std::vector<int>& percentilePoints();

struct MeasureNorm {
    int N = 0;
    double Mean = 0;
    double Sd = 0;                                   // sample form, divisor N - 1
    std::vector<std::pair<int, double>> Percentiles; // (point, value); empty below kPercentileMinimumRuns
    // The group's own values, ascending, from which a run's percentile is found; empty below
    // kPercentileMinimumRuns and in files of version 1, which kept only the table.
    std::vector<double> Values;
};

struct NormGroup {
    AgeBand Band;
    std::string Sex; // "M", "F" or "0" (not given)
    int Runs = 0;
    std::map<std::string, MeasureNorm> Measures; // by MeasureInfo key
};

struct ReferenceNorms {
    std::vector<std::pair<std::string, long long>> Task; // the task-defining conditions
    std::vector<AgeBand> Bands;
    std::vector<NormGroup> Groups; // every band and sex that holds a run
    int Runs = 0;                  // runs used
    int SkippedOutsideBands = 0;
    int SkippedRepeats = 0; // later runs of a subject already in the group
};

// One run that goes into the group: its file name (to tell runs of one subject apart) and analysis.
struct NormsInput {
    std::string fileName;
    ResultAnalysis run;
};

struct NormsBuildResult {
    bool ok = false;
    ReferenceNorms norms;
    std::string error; // e.g. the file whose task or conditions differ from the first one's
};

// Builds the group. All runs must be of one task with the same conditions. Unless allRuns is set,
// only the earliest run of each subject counts (the subject is the text before the start time in
// the file name; a file whose name does not tell counts as a subject of its own).
NormsBuildResult buildNorms(const std::vector<NormsInput>& inputs, const std::vector<AgeBand>& bands,
                            bool allRuns);

std::string normsToJson(const ReferenceNorms& norms);
struct NormsReadResult {
    bool ok = false;
    ReferenceNorms norms;
    std::string error; // in Japanese, for the screens
};
NormsReadResult parseNorms(const std::string& text);
NormsReadResult readNormsFile(const std::string& path);

// Where the run stands within its band.
struct NormScore {
    const MeasureInfo* info = nullptr;
    std::optional<double> value;
    int N = 0; // runs of the group with this measure
    std::optional<double> Mean;
    std::optional<double> Sd;
    std::optional<double> Z;          // (value - mean) / SD
    std::optional<double> Percentile; // the mid-rank of the value among the group's own values
    std::string PercentileText;       // "37", "<1", ">99" or empty
    std::string PercentileMessage;    // why there is no percentile where there is a z
    std::string Message;              // kTooFewRunsText, or why there is no score
    // "良好な側", "不良な側", "平均と同じ" (the criterion: the way it leans) of the value against the mean.
    std::string Side;
};

struct NormsLookup {
    bool matched = false; // a group of the run's task, band and sex exists
    std::string Message;  // why there is none (in Japanese)
    AgeBand Band;
    std::string Sex;
    int Runs = 0;
    std::vector<NormScore> Scores;
};

NormsLookup lookupNorms(const ReferenceNorms& norms, const ResultAnalysis& run);

// The percentile rank of x among the ascending values: 100 (below + equal / 2) / N, the mid-rank of
// the values that tie with x. Nothing for no values.
std::optional<double> midRankPercentile(const std::vector<double>& sortedValues, double x);

// "37", "<1" or ">99" of a percentile rank.
std::string percentileText(double percentile);

// The sex of the subject block as a group key.
std::string sexGroup(const std::string& sex);

} // namespace owl
