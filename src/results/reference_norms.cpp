/*
 * Builds reference values per age band and sex from analysed runs, stores them as JSON, and places
 * a single run among them. buildNorms turns runs into a ReferenceNorms, normsToJson writes it out,
 * readNormsFile and parseNorms bring it back, and lookupNorms compares a run with the matching
 * group. The task's condition fields travel with the norms, so that runs of another task are
 * refused both when building and when looking up. A measure's values are kept sorted, by describe
 * when building and by readGroup when reading, because midRankPercentile searches them by
 * bisection. Failures come back as messages in the result structures.
 */
#include "results/reference_norms.h"

#include "results/decimal_text.h"

#include "results/json_document.h"
#include "results/probability.h"
#include "results/result_file_name.h"
#include "settings/file_read.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

namespace owl {

namespace {

constexpr const char* kFormat = "owlwatch-reference-group";
constexpr int kVersion = 2; // 2 keeps the group's values for percentiles; 1 is still read
constexpr int kOldestVersion = 1;
constexpr std::size_t kNormsFileMaxSize = std::size_t{16} << 20;
// The bound also lets a measure's N fit an int when readGroup narrows it.
constexpr long long kMaxCount = 1'000'000'000; // runs in a group: far beyond any site

bool parseYear(const std::string& text, int& out)
{
    // Limiting the text to three digits before std::stoi means the conversion cannot throw or
    // overflow. Signs and spaces are refused too, so a band list must be written without blanks.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    out = std::stoi(text);
    // out is already overwritten when a number such as 151 is refused, so callers must go by the
    // return value.
    return out <= 150;
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns a pointer into the caller's vector, or null when no band holds the age. buildNorms
// subtracts bands.data() from it to get the band's index, so it must not point to a copy.
const AgeBand* bandOf(const std::vector<AgeBand>& bands, int age)
{
    for (const AgeBand& band : bands) {
        if (age >= band.From && age <= band.To) {
            return &band;
        }
    }
    return nullptr;
}

std::tuple<int, int, int, int, int, int> startKey(const StartStamp& s)
{
    // Tuples compare from left to right, so year first and second last gives the order in time.
    return {s.StartYear, s.StartMonth, s.StartDay, s.StartHour, s.StartMinute, s.StartSecond};
}

// Summarises one measure of one group. The percentile table and the values themselves are kept
// only from kPercentileMinimumRuns values upwards; a smaller set keeps just N, mean and SD, and an
// empty one gives zeros for all three.
MeasureNorm describe(std::vector<double> values)
{
    MeasureNorm norm;
    norm.N = static_cast<int>(values.size());
    norm.Mean = mean(values);
    norm.Sd = sampleSd(values);
    if (norm.N >= kPercentileMinimumRuns) {
        std::sort(values.begin(), values.end());
        for (const int point : percentilePoints()) {
            norm.Percentiles.emplace_back(point, quantile(values, point / 100.0));
        }
        // The move comes last because mean, sampleSd and quantile all still need the values.
        norm.Values = std::move(values);
    }
    return norm;
}

JsonValue number(double v)
{
    return JsonValue::makeNumber(v);
}

bool readInt(const JsonValue* v, long long& out)
{
    // Accepts whole numbers only and treats a missing member as a failure. The limit of 9e15 lies
    // just below 2^53, up to which a double holds every whole number exactly; it also refuses
    // infinities, while NaN fails the floor comparison.
    if (v == nullptr || !v->isNumber() || std::floor(v->number) != v->number || std::fabs(v->number) > 9e15) {
        return false;
    }
    out = static_cast<long long>(v->number);
    return true;
}

// Fills group from one entry of the file's Groups array. On false the group may be half filled, so
// the caller must drop it, as parseNorms does.
bool readGroup(const JsonValue& g, NormGroup& group)
{
    long long from = 0;
    long long to = 0;
    long long runs = 0;
    const JsonValue* sex = g.find("Sex");
    const JsonValue* measures = g.find("Measures");
    // All required members are checked before any is used; ages must satisfy 0 <= from <= to <=
    // 150.
    if (!readInt(g.find("AgeFrom"), from) || !readInt(g.find("AgeTo"), to) ||
        !readInt(g.find("Runs"), runs) || sex == nullptr || sex->type != JsonValue::Type::String ||
        measures == nullptr || measures->type != JsonValue::Type::Object || from < 0 || to < from ||
        to > 150 || runs < 0) {
        return false;
    }
    group.Band = {static_cast<int>(from), static_cast<int>(to)};
    group.Sex = sex->text;
    group.Runs = static_cast<int>(runs);
    for (const auto& [key, m] : measures->members) {
        MeasureNorm norm;
        long long n = 0;
        const JsonValue* meanValue = m.find("Mean");
        const JsonValue* sdValue = m.find("SD");
        if (!readInt(m.find("N"), n) || n < 0 || n > kMaxCount || meanValue == nullptr ||
            !meanValue->isNumber() || sdValue == nullptr || !sdValue->isNumber() || sdValue->number < 0) {
            return false;
        }
        norm.N = static_cast<int>(n);
        norm.Mean = meanValue->number;
        norm.Sd = sdValue->number;
        // Percentiles and Values are both optional, so a file without them still loads; when
        // present they must be well formed, or the whole group is refused.
        if (const JsonValue* table = m.find("Percentiles"); table != nullptr) {
            if (table->type != JsonValue::Type::Object) {
                return false;
            }
            for (const auto& [point, value] : table->members) {
                int p = 0;
                // The points are member names in the JSON, hence text that has to be parsed; only
                // 1 to 99 are accepted.
                if (!parseYear(point, p) || p < 1 || p > 99 || !value.isNumber()) {
                    return false;
                }
                norm.Percentiles.emplace_back(p, value.number);
            }
            std::sort(norm.Percentiles.begin(), norm.Percentiles.end());
        }
        if (const JsonValue* values = m.find("Values"); values != nullptr) {
            // The array must hold exactly N values, because the percentile is a share of that
            // count.
            if (values->type != JsonValue::Type::Array ||
                values->items.size() != static_cast<std::size_t>(n)) {
                return false;
            }
            for (const JsonValue& value : values->items) {
                if (!value.isNumber()) {
                    return false;
                }
                norm.Values.push_back(value.number);
            }
            // midRankPercentile needs ascending order, and the order in the file is not relied on.
            std::sort(norm.Values.begin(), norm.Values.end());
        }
        group.Measures[key] = std::move(norm);
    }
    return true;
}

} // namespace

std::string AgeBand::label() const
{
    // parseAgeBands can read this form back; a single year 8 becomes "8-8".
    return std::to_string(From) + "-" + std::to_string(To);
}

// Reads a list such as "6-7,8,9-12", where a lone year is a band of its own. On failure it names
// the offending item in error and returns nothing; on success error is left untouched.
std::optional<std::vector<AgeBand>> parseAgeBands(const std::string& text, std::string& error)
{
    std::vector<AgeBand> bands;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const std::size_t dash = item.find('-');
        AgeBand band;
        const bool single = dash == std::string::npos;
        // Without a dash, substr(0, npos) is the whole item, so From and To both come from it.
        // "-5" fails on its empty first half, and "6-7-8" fails because "7-8" is not a number.
        if (!parseYear(item.substr(0, dash), band.From) ||
            !parseYear(single ? item : item.substr(dash + 1), band.To) || band.To < band.From) {
            error = "age band '" + item + "' is not FROM-TO in whole years from 0 to 150";
            return std::nullopt;
        }
        // Bands must ascend without sharing a year, so each age falls into at most one: "6-7,7-9"
        // is refused because 7 <= 7.
        if (!bands.empty() && band.From <= bands.back().To) {
            error = "age band '" + item + "' overlaps or comes before " + bands.back().label();
            return std::nullopt;
        }
        bands.push_back(band);
    }
    // getline yields no empty item after a final comma, so "6-7," would otherwise pass as one
    // band.
    if (bands.empty() || (!text.empty() && text.back() == ',')) {
        error = "no age bands in '" + text + "'";
        return std::nullopt;
    }
    return bands;
}

const std::vector<AgeBand>& defaultAgeBands()
{
    static const std::vector<AgeBand> kBands = {{6, 7},   {8, 9},   {10, 11}, {12, 13}, {14, 15}, {16, 17},
                                                {18, 29}, {30, 39}, {40, 49}, {50, 59}, {60, 69}, {70, 99}};
    return kBands;
}

const std::vector<int>& percentilePoints()
{
    static const std::vector<int> kPoints = {5, 10, 25, 50, 75, 90, 95};
    return kPoints;
}

std::string sexGroup(const std::string& sex)
{
    // Every value other than exactly "M" or "F" shares group "0". Building and lookup both go
    // through here, so a run is looked up under the same key it was filed under.
    return sex == "M" || sex == "F" ? sex : "0";
}

// Checks that all runs share one task, picks the runs that count, sorts them into groups by band
// and sex, and describes each measure. With allRuns a subject's repeated runs all count. ok is set
// only at the end, so an early return leaves just the error.
NormsBuildResult buildNorms(const std::vector<NormsInput>& inputs, const std::vector<AgeBand>& bands,
                            bool allRuns)
{
    NormsBuildResult result;
    if (inputs.empty()) {
        result.error = "no result files";
        return result;
    }
    // The first run is the yardstick for all the others, and its condition fields are later stored
    // as the group's Task.
    const ConditionsSnapshot& first = inputs.front().run.record.Conditions;
    for (const NormsInput& input : inputs) {
        bool taskOnly = false;
        if (const auto difference = taskDifference(first, input.run.record.Conditions, &taskOnly)) {
            result.error = baseName(input.fileName) + " is a run of " +
                           (taskOnly ? "another task" : "other conditions") + " than " +
                           baseName(inputs.front().fileName) + " (" + *difference +
                           "); a reference group holds runs of one task only";
            return result;
        }
    }

    // The earliest run of each subject, unless every run counts.
    std::vector<const NormsInput*> used;
    std::map<std::string, const NormsInput*> earliest;
    for (const NormsInput& input : inputs) {
        const auto parts = parseResultFileName(baseName(input.fileName));
        // A file name that does not parse gives no subject to match repeats by, so its run counts
        // by itself.
        if (allRuns || !parts) {
            used.push_back(&input);
            continue;
        }
        // operator[] creates a null pointer for a new subject, and null marks the first run seen.
        // kept is a reference, so assigning to it updates the map.
        const NormsInput*& kept = earliest[parts->subject];
        if (kept == nullptr) {
            kept = &input;
        } else {
            // Counts one dropped run whichever of the two is kept, so three runs of a subject add
            // 2. With equal start times the one that came first in inputs stays.
            ++result.norms.SkippedRepeats;
            if (startKey(input.run.record.Start) < startKey(kept->run.record.Start)) {
                kept = &input;
            }
        }
    }
    // The choice of the earliest run is made before the bands are applied: if that run's age lies
    // outside them, the subject is skipped and no later run takes its place.
    for (const auto& [subject, input] : earliest) {
        used.push_back(input);
    }

    // The map orders the groups by band and then by sex, "0" before "F" before "M", so the output
    // does not depend on the order of the inputs' groups.
    std::map<std::pair<int, std::string>, std::vector<const NormsInput*>> groups; // (band index, sex)
    for (const NormsInput* input : used) {
        const SubjectInfo& s = input->run.record.SubjectBlock;
        const AgeBand* band = bandOf(bands, s.AgeYear);
        if (band == nullptr) {
            ++result.norms.SkippedOutsideBands;
            continue;
        }
        groups[{static_cast<int>(band - bands.data()), sexGroup(s.Sex)}].push_back(input);
        ++result.norms.Runs;
    }
    for (const auto& [key, members] : groups) {
        NormGroup group;
        group.Band = bands[static_cast<std::size_t>(key.first)];
        group.Sex = key.second;
        group.Runs = static_cast<int>(members.size());
        for (const MeasureInfo& info : runMeasures()) {
            std::vector<double> values;
            for (const NormsInput* input : members) {
                // Runs without a value for this measure are left out, so a measure's N can be
                // smaller than the group's Runs.
                if (const auto v = measureValue(input->run, info.id)) {
                    values.push_back(*v);
                }
            }
            group.Measures[info.key] = describe(std::move(values));
        }
        result.norms.Groups.push_back(std::move(group));
    }
    for (const auto& [name, value] : taskConditionFields(first)) {
        result.norms.Task.emplace_back(name, value);
    }
    result.norms.Bands = bands;
    result.ok = true;
    return result;
}

// Writes the norms as JSON text. parseNorms takes Task, Groups and the total Runs from it; Bands,
// Note and the two skipped counts are not read back.
std::string normsToJson(const ReferenceNorms& norms)
{
    JsonValue root = JsonValue::makeObject();
    root.add("Format", JsonValue::makeString(kFormat));
    root.add("Version", number(kVersion));
    root.add("Note", JsonValue::makeString("This site's own reference values from its own result files; not "
                                           "published norms. Mean and SD (divisor N-1) per age band and sex; "
                                           "percentiles and the values themselves where N >= 30."));
    // Each reference returned by add is filled before the next add to the same parent, so nothing
    // here depends on it staying valid while the parent grows.
    JsonValue& task = root.add("Task", JsonValue::makeObject());
    for (const auto& [name, value] : norms.Task) {
        task.add(name, number(static_cast<double>(value)));
    }
    JsonValue& bands = root.add("Bands", JsonValue::makeArray());
    for (const AgeBand& band : norms.Bands) {
        bands.items.push_back(JsonValue::makeString(band.label()));
    }
    root.add("Runs", number(norms.Runs));
    root.add("SkippedOutsideBands", number(norms.SkippedOutsideBands));
    root.add("SkippedRepeats", number(norms.SkippedRepeats));
    JsonValue& groups = root.add("Groups", JsonValue::makeArray());
    for (const NormGroup& g : norms.Groups) {
        JsonValue group = JsonValue::makeObject();
        group.add("Band", JsonValue::makeString(g.Band.label()));
        group.add("AgeFrom", number(g.Band.From));
        group.add("AgeTo", number(g.Band.To));
        group.add("Sex", JsonValue::makeString(g.Sex));
        group.add("Runs", number(g.Runs));
        JsonValue& measures = group.add("Measures", JsonValue::makeObject());
        // Going through runMeasures fixes the order of the measures; a key it does not list is not
        // written.
        for (const MeasureInfo& info : runMeasures()) {
            const auto it = g.Measures.find(info.key);
            if (it == g.Measures.end()) {
                continue;
            }
            JsonValue& m = measures.add(info.key, JsonValue::makeObject());
            m.add("Unit", JsonValue::makeString(info.unitAscii));
            m.add("N", number(it->second.N));
            m.add("Mean", number(it->second.Mean));
            m.add("SD", number(it->second.Sd));
            if (!it->second.Percentiles.empty()) {
                JsonValue& table = m.add("Percentiles", JsonValue::makeObject());
                for (const auto& [point, value] : it->second.Percentiles) {
                    table.add(std::to_string(point), number(value));
                }
            }
            if (!it->second.Values.empty()) {
                JsonValue& values = m.add("Values", JsonValue::makeArray());
                for (const double value : it->second.Values) {
                    values.items.push_back(number(value));
                }
            }
        }
        groups.items.push_back(std::move(group));
    }
    return serializeJson(root);
}

// Checks syntax, then format and version, then content, so the message names the first thing that
// is wrong. A file of another kind is thus reported as such and not as a damaged one.
NormsReadResult parseNorms(const std::string& text)
{
    NormsReadResult result;
    const JsonParseResult parsed = parseJson(text);
    if (!parsed.ok) {
        result.error = "参照群ファイルが JSON として読めません(" + std::to_string(parsed.errorOffset) +
                       " バイト目: " + parsed.error + ")";
        return result;
    }
    const JsonValue& root = parsed.value;
    const JsonValue* format = root.find("Format");
    long long version = 0;
    if (format == nullptr || format->text != kFormat || !readInt(root.find("Version"), version)) {
        result.error =
            "参照群ファイルではありません(owlwatch-tool norms build で作ったファイルを指定してください)";
        return result;
    }
    if (version < kOldestVersion || version > kVersion) {
        result.error = "この版では読めない参照群ファイルです(Version " + std::to_string(version) + ")";
        return result;
    }
    const JsonValue* task = root.find("Task");
    const JsonValue* groups = root.find("Groups");
    if (task == nullptr || task->type != JsonValue::Type::Object || groups == nullptr ||
        groups->type != JsonValue::Type::Array) {
        result.error = "参照群ファイルの内容が正しくありません(Task または Groups がありません)";
        return result;
    }
    for (const auto& [name, value] : task->members) {
        long long v = 0;
        // Condition values must be whole numbers, since lookupNorms compares them for equality.
        if (!readInt(&value, v)) {
            result.error = "参照群ファイルの内容が正しくありません(Task の " + name + ")";
            return result;
        }
        result.norms.Task.emplace_back(name, v);
    }
    for (const JsonValue& g : groups->items) {
        NormGroup group;
        if (!readGroup(g, group)) {
            result.error = "参照群ファイルの内容が正しくありません(Groups の " +
                           std::to_string(result.norms.Groups.size() + 1) + " 番目)";
            return result;
        }
        result.norms.Groups.push_back(std::move(group));
    }
    long long runs = 0;
    // The total is optional; without it the file still loads and norms.Runs keeps its default.
    if (readInt(root.find("Runs"), runs)) {
        result.norms.Runs = static_cast<int>(runs);
    }
    result.ok = true;
    return result;
}

NormsReadResult readNormsFile(const std::string& path)
{
    // The settings name the file, and anyone may edit them: a pipe or a device there must not hold
    // up the program.
    const FileRead read = readFileSafely(path, kNormsFileMaxSize);
    // A read failure is returned in the same form as a parse error, with the reason and the path,
    // so callers have one case to handle.
    if (!read) {
        NormsReadResult result;
        result.error = "参照群ファイルを読めません（" + read.japaneseReason() + "）: " + path;
        return result;
    }
    return parseNorms(read.bytes);
}

std::optional<double> midRankPercentile(const std::vector<double>& sortedValues, double x)
{
    if (sortedValues.empty()) {
        return std::nullopt;
    }
    // Values equal to x count half. For 1, 2, 2, 3 and x = 2, one lies below and two are equal,
    // giving 100 * (1 + 1) / 4 = 50; an x below all values gives 0, one above all gives 100.
    const auto [first, last] = std::equal_range(sortedValues.begin(), sortedValues.end(), x);
    const double below = static_cast<double>(first - sortedValues.begin());
    const double equal = static_cast<double>(last - first);
    return 100.0 * (below + equal / 2) / static_cast<double>(sortedValues.size());
}

std::string percentileText(double percentile)
{
    // Rounded as every figure is (half away from zero); a rank that rounds to 0 or 100 lies at the
    // group's edge, which no run truly is: "<1" and ">99".
    const std::string text = decimalText(percentile, 0);
    const double rounded = roundedHalfAway(percentile, 0);
    // The test uses the rounded figure: 0.4 becomes "<1" but 0.5 shows as 1, and 99.4 shows as 99
    // but 99.5 becomes ">99".
    return rounded < 1 ? "<1" : rounded > 99 ? ">99" : text;
}

// Finds the group for the run's age and sex and scores each measure against it. If the task
// differs or no group fits, it returns early with a Message and no Scores; otherwise each score
// carries either its figures or the reason they are absent.
NormsLookup lookupNorms(const ReferenceNorms& norms, const ResultAnalysis& run)
{
    NormsLookup lookup;
    const SubjectInfo& s = run.record.SubjectBlock;
    lookup.Sex = sexGroup(s.Sex);
    const auto fields = taskConditionFields(run.record.Conditions);
    for (const auto& [name, value] : fields) {
        // The name is captured through an initialiser because C++17 does not let a lambda capture
        // a structured binding directly.
        const auto it = std::find_if(norms.Task.begin(), norms.Task.end(),
                                     [&name = name](const auto& field) { return field.first == name; });
        if (it == norms.Task.end() || it->second != value) {
            lookup.Message = "参照群は別の課題または条件のものです(" + name + ")";
            return lookup;
        }
    }
    const NormGroup* group = nullptr;
    for (const NormGroup& g : norms.Groups) {
        if (s.AgeYear >= g.Band.From && s.AgeYear <= g.Band.To && g.Sex == lookup.Sex) {
            // The search goes on after a hit, so if a file holds several fitting groups, the last
            // one is used.
            group = &g;
        }
    }
    if (group == nullptr) {
        lookup.Message = "この年齢(" + std::to_string(s.AgeYear) + "歳)と性別の参照群がありません";
        return lookup;
    }
    lookup.matched = true;
    lookup.Band = group->Band;
    lookup.Runs = group->Runs;
    // A small group still counts as matched; the message warns, and the scores below apply the
    // same minimum to each measure's own N.
    if (group->Runs < kNormsMinimumRuns) {
        lookup.Message = kTooFewRunsText;
    }
    // A run that ended early is placed by the figures of its shorter window: every output that places
    // it says so, as the panel's dialog does.
    if (const std::string early = placedRunNote(run.panel); !early.empty()) {
        // Both notes can apply at once, so they are joined and neither replaces the other.
        lookup.Message = lookup.Message.empty() ? early : lookup.Message + "。" + early;
    }
    for (const MeasureInfo& info : runMeasures()) {
        NormScore score;
        score.info = &info;
        score.value = measureValue(run, info.id);
        const auto it = group->Measures.find(info.key);
        if (it != group->Measures.end()) {
            const MeasureNorm& norm = it->second;
            score.N = norm.N;
            score.Mean = norm.Mean;
            score.Sd = norm.Sd;
            // The order of these checks decides which reason is shown: too few runs, then no value
            // in this run, then no spread. The last one also keeps the division by Sd below from
            // dividing by 0.
            if (norm.N < kNormsMinimumRuns) {
                score.Message = kTooFewRunsText;
            } else if (!score.value) {
                score.Message = "この回には値がありません";
            } else if (!(norm.Sd > 0)) {
                score.Message = "参照群の値にばらつきがありません";
            } else {
                // A value of 620 against a mean of 500 and an SD of 80 gives 1.5.
                score.Z = (*score.value - norm.Mean) / norm.Sd;
                score.Side = directionText(info, *score.value - norm.Mean, false);
                if (norm.N < kPercentileMinimumRuns) {
                    // Z and Side are already set, so a group of this size still yields them and
                    // lacks only the percentile.
                    score.PercentileMessage = "パーセンタイルは30件以上の群で出します(この群は " +
                                              std::to_string(norm.N) +
                                              " 件。少ない群の順位は1件の違いで大きく動きます)";
                } else if (static_cast<int>(norm.Values.size()) != norm.N) {
                    // Reached when the file gives N without the values, which readGroup allows; a
                    // percentile needs the values themselves.
                    score.PercentileMessage =
                        "この参照群ファイルには群の値がないためパーセンタイルを出せません(owlwatch-tool "
                        "norms build で作り直してください)";
                } else {
                    // Values holds exactly N entries here and N has reached the minimum, so the
                    // percentile exists and can be dereferenced.
                    score.Percentile = midRankPercentile(norm.Values, *score.value);
                    score.PercentileText = percentileText(*score.Percentile);
                }
            }
        } else {
            // A measure absent from the group is reported like one with too few runs, and still
            // gets its entry in Scores.
            score.Message = kTooFewRunsText;
        }
        lookup.Scores.push_back(std::move(score));
    }
    return lookup;
}

} // namespace owl
