/*
 * Sends JSON argument objects through an Invoker to the frequency spectrum command and compares
 * the reply, or single members of it, with expected JSON or an expected error. golden_arguments
 * supplies a 48-line spectrum with known peaks, with_spectrum joins a fixed three-line spectrum to
 * the members under test, and the remaining cases write their arguments out. A reply is asserted
 * ok before its text is read as JSON, because a failed reply carries a message instead. The tests
 * share constants but no mutable state, so they can run in any order.
 */
#include "commands/analysis_commands.h"

#include <gtest/gtest.h>

#include "core/json_writer.h"
#include "fixtures/invoke.h"
#include "fixtures/json_equal.h"

namespace korvane {
namespace {

using testing::Invoker;
using testing::json_equal;
using testing::json_member;
using testing::Reply;

// The expected error texts in ArgumentErrors spell this name out again, so a rename has to change
// them too.
constexpr std::string_view kCommand = "analyze_frequency_spectrum";

// 48 lines of 1 Hz on a floor of 0.01 with a DC line, 1X..4X of 10 Hz (3X one line high), a
// half order, 2.5X and a non-synchronous line.
std::string golden_arguments() {
  std::vector<double> f(48), a(48, 0.01);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<double>(i);
  const std::pair<size_t, double> lines[] = {{0, 5.0},   {5, 0.15}, {10, 1.0}, {20, 0.5},
                                             {25, 0.12}, {31, 0.3}, {40, 0.2}, {44, 0.1}};
  // The DC value 5.0 is the largest amplitude, yet the golden reply has maxAmplitude 1 and no peak
  // at index 0: DC must stay out of both.
  for (auto [i, v] : lines) a[i] = v;
  JsonWriter w;
  w.begin_object();
  w.key("frequencyHz").number_array(f);
  w.key("amplitude").number_array(a);
  // 10.2 lies off every line and differs from the fitted 10.1, so the reply's input and resolved
  // frequencies cannot be mixed up unnoticed. `settings` is left out, which makes the echoed
  // config the defaults.
  w.field("referenceFrequencyHz", 10.2);
  w.field("rotationStatus", "entered");
  w.end_object();
  return w.take();
}

constexpr std::string_view kGoldenReply = R"({
  "frequencyStepHz":1,"maxAmplitude":1,"localCandidateCount":7,"significantPeakCount":7,
  "rotation":{"inputFrequencyHz":10.2,"inputRpm":612,"resolvedFrequencyHz":10.1,"resolvedRpm":606,
    "method":"harmonic_fit","confidence":"medium","harmonicOrders":[1,2,3,4],"harmonicCount":4,
    "fitErrorPercent":1.4385805094193662,"interpolationPeakIndex":null},
  "significantPeaks":[
    {"id":"peak-1","index":5,"frequencyHz":5,"amplitude":0.15,"background":0.01,"prominence":0.13999999999999999,
     "order":0.49504950495049505,"classification":"sub_synchronous","relation":"1/2X","deviationPercent":-0.9900990099009866},
    {"id":"peak-2","index":10,"frequencyHz":10,"amplitude":1,"background":0.01,"prominence":0.99,
     "order":0.9900990099009901,"classification":"harmonic","relation":"1X","deviationPercent":-0.9900990099009866},
    {"id":"peak-3","index":20,"frequencyHz":20,"amplitude":0.5,"background":0.01,"prominence":0.49,
     "order":1.9801980198019802,"classification":"harmonic","relation":"2X","deviationPercent":-0.9900990099009866},
    {"id":"peak-4","index":25,"frequencyHz":25,"amplitude":0.12,"background":0.01,"prominence":0.11,
     "order":2.4752475247524752,"classification":"fractional","relation":"2.5X","deviationPercent":-0.9900990099009901},
    {"id":"peak-5","index":31,"frequencyHz":31,"amplitude":0.3,"background":0.01,"prominence":0.29,
     "order":3.0693069306930694,"classification":"harmonic","relation":"3X","deviationPercent":2.31023102310232},
    {"id":"peak-6","index":40,"frequencyHz":40,"amplitude":0.2,"background":0.01,"prominence":0.19,
     "order":3.9603960396039604,"classification":"harmonic","relation":"4X","deviationPercent":-0.9900990099009866},
    {"id":"peak-7","index":44,"frequencyHz":44,"amplitude":0.1,"background":0.01,"prominence":0.09000000000000001,
     "order":4.356435643564357,"classification":"non_synchronous","relation":null,"deviationPercent":null}],
  "config":{"globalThresholdRatio":0.01,"minProminenceRatio":0.005,"harmonicCandidateThresholdRatio":0.002,
    "harmonicClassificationToleranceBins":0.75,"prominenceHalfWindowBins":10,"prominenceGuardBins":2,"separationBins":3}
})";

TEST(AnalysisCommands, GoldenReply) {
  Invoker invoker;
  const Reply r = invoker.invoke(kCommand, golden_arguments());
  ASSERT_TRUE(r.ok) << r.text;
  // Compared as JSON and not as text, since the expected literal holds line breaks and
  // indentation.
  EXPECT_TRUE(json_equal(kGoldenReply, r.text));
}

// Three lines with one peak: the reply of a spectrum with no usable reference.
constexpr std::string_view kSpectrum = R"("frequencyHz":[0,1,2],"amplitude":[0,2,0])";

// `rest` is a list of members without braces or a leading comma; the comma is added here only when
// there is something to join, so an empty `rest` still gives valid JSON.
std::string with_spectrum(std::string_view rest) {
  std::string s = "{" + std::string(kSpectrum);
  if (!rest.empty()) s += "," + std::string(rest);
  return s + "}";
}

// Without a reference the rotation object keeps all its keys, as null, an empty array or 0, and
// the peak is still reported. Its class is then "unclassified", not the "non_synchronous" of a
// line that matches no order of a known rotation.
TEST(AnalysisCommands, UnavailableRotationWritesEveryKey) {
  Invoker invoker;
  const Reply r = invoker.invoke(kCommand, with_spectrum(R"("referenceFrequencyHz":null,"rotationStatus":"measured")"));
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_TRUE(json_equal(R"({"inputFrequencyHz":null,"inputRpm":null,"resolvedFrequencyHz":null,
      "resolvedRpm":null,"method":"unavailable","confidence":"unavailable","harmonicOrders":[],"harmonicCount":0,
      "fitErrorPercent":null,"interpolationPeakIndex":null})",
                         json_member(r.text, "rotation")));
  EXPECT_TRUE(json_equal(R"([{"id":"peak-1","index":1,"frequencyHz":1,"amplitude":2,"background":0,
      "prominence":2,"order":null,"classification":"unclassified","relation":null,"deviationPercent":null}])",
                         json_member(r.text, "significantPeaks")));
}

// The page sends a spectrum back as its reader's reply wrote it, NaN and infinities as null: null
// amplitudes count as 0, a null frequency is an invalid frequency.
TEST(AnalysisCommands, NullLinesOfASpectrum) {
  Invoker invoker;
  const Reply r = invoker.invoke(
      kCommand,
      R"({"frequencyHz":[0,1,2,3,4,5,6,7],"amplitude":[5,null,2,null,1,3,null,0.5],"rotationStatus":"entered"})");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_TRUE(json_equal(R"({
    "frequencyStepHz":1,"maxAmplitude":3,"localCandidateCount":2,"significantPeakCount":1,
    "rotation":{"inputFrequencyHz":null,"inputRpm":null,"resolvedFrequencyHz":null,"resolvedRpm":null,
      "method":"unavailable","confidence":"unavailable","harmonicOrders":[],"harmonicCount":0,
      "fitErrorPercent":null,"interpolationPeakIndex":null},
    "significantPeaks":[{"id":"peak-1","index":5,"frequencyHz":5,"amplitude":3,"background":2,"prominence":1,
      "order":null,"classification":"unclassified","relation":null,"deviationPercent":null}],
    "config":{"globalThresholdRatio":0.01,"minProminenceRatio":0.005,"harmonicCandidateThresholdRatio":0.002,
      "harmonicClassificationToleranceBins":0.75,"prominenceHalfWindowBins":10,"prominenceGuardBins":2,
      "separationBins":3}})",
                         r.text))
      << r.text;
  EXPECT_EQ(invoker.invoke(kCommand, R"({"frequencyHz":[0,1,null,3],"amplitude":[1,2,3,4],"rotationStatus":"x"})"),
            testing::err("Спектърът съдържа невалидна честота."));
}

TEST(AnalysisCommands, SettingsFormsAndEchoedConfig) {
  // Listed in the order in which the array form of `settings` assigns its elements. The values are
  // JSON text, so they can stand in for a member that json_member extracts.
  const std::pair<const char*, const char*> defaults[] = {{"globalThresholdRatio", "0.01"},
                                                          {"minProminenceRatio", "0.005"},
                                                          {"harmonicCandidateThresholdRatio", "0.002"},
                                                          {"harmonicClassificationToleranceBins", "0.75"},
                                                          {"prominenceHalfWindowBins", "10"},
                                                          {"prominenceGuardBins", "2"},
                                                          {"separationBins", "3"}};
  // Out-of-range settings are moved to the nearest limit, not refused. The guard must also stay
  // below the half window: a half window of 0 becomes 1, which pulls the default guard of 2 down
  // to 0, so that row lists both keys. Unknown keys, including one that differs only in case, are
  // ignored, and a short array leaves the remaining fields at their defaults.
  struct Case {
    std::string_view settings;  // empty: the key is absent
    std::string_view config;    // the echoed values that differ from the defaults
  } cases[] = {
      {"", "{}"},
      {"null", "{}"},
      {"{}", "{}"},
      {"[]", "{}"},
      {R"({"prominenceHalfWindowBins":0})", R"({"prominenceHalfWindowBins":1,"prominenceGuardBins":0})"},
      {R"({"prominenceHalfWindowBins":500,"prominenceGuardBins":400})",
       R"({"prominenceHalfWindowBins":200,"prominenceGuardBins":199})"},
      {R"({"globalThresholdRatio":-0.5})", R"({"globalThresholdRatio":0})"},
      {R"({"globalThresholdRatio":1,"minProminenceRatio":7})", R"({"globalThresholdRatio":1,"minProminenceRatio":1})"},
      {R"({"harmonicClassificationToleranceBins":5})", R"({"harmonicClassificationToleranceBins":2})"},
      {R"({"harmonicClassificationToleranceBins":0})", R"({"harmonicClassificationToleranceBins":0.1})"},
      {R"({"separationBins":1000})", R"({"separationBins":100})"},
      {R"({"separationBins":18446744073709551615})", R"({"separationBins":100})"},
      {R"({"GlobalThresholdRatio":0.5,"other":[1,{}]})", "{}"},
      {"[0.02,0.01,0.003]",
       R"({"globalThresholdRatio":0.02,"minProminenceRatio":0.01,"harmonicCandidateThresholdRatio":0.003})"},
      {"[0.02,0.01,0.003,1.5,20,5,7]",
       R"({"globalThresholdRatio":0.02,"minProminenceRatio":0.01,"harmonicCandidateThresholdRatio":0.003,
           "harmonicClassificationToleranceBins":1.5,"prominenceHalfWindowBins":20,"prominenceGuardBins":5,
           "separationBins":7})"},
  };
  for (const Case& c : cases) {
    Invoker invoker;
    std::string rest = R"("rotationStatus":"entered")";
    // An absent key and an explicit null are separate rows, so an empty string must add no
    // `settings` member at all.
    if (!c.settings.empty()) rest += R"(,"settings":)" + std::string(c.settings);
    const Reply r = invoker.invoke(kCommand, with_spectrum(rest));
    ASSERT_TRUE(r.ok) << c.settings << ": " << r.text;
    for (auto [key, value] : defaults) {
      std::string expected = json_member(c.config, key);
      // json_member returns a text starting with "<no member" for a key the row does not list; the
      // default is then expected. Every key is checked in every row, so a setting that changes
      // without being listed fails too.
      if (expected.starts_with("<no member")) expected = value;
      EXPECT_TRUE(json_equal(expected, json_member(r.text, std::string("config.") + key))) << c.settings << " " << key;
    }
  }
}

// Wrong types are refused, unlike the out-of-range numbers of the test above. A whole-number float
// such as 5.0 is no u64, and null is accepted for `settings` as a whole but not for a field in it.
// The array form takes at most seven elements; in the row ending in 1.5 the fourth element, the
// integer 1, passes as an f64 and the fifth fails because it is a u64.
TEST(AnalysisCommands, ArgumentErrors) {
  const std::string prefix = "invalid args `settings` for command `analyze_frequency_spectrum`: ";
  // The members own their text: with_spectrum and the joined messages return temporaries, which a
  // string_view would outlive.
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {R"({"amplitude":[1,2,3],"rotationStatus":"entered"})",
       "invalid args `frequencyHz` for command `analyze_frequency_spectrum`: command analyze_frequency_spectrum "
       "missing required key frequencyHz"},
      {R"({"frequencyHz":{},"amplitude":[1,2,3],"rotationStatus":"entered"})",
       "invalid args `frequencyHz` for command `analyze_frequency_spectrum`: invalid type: map, expected a sequence"},
      // Later arguments are not looked at after the first bad one.
      {R"({"frequencyHz":[0,1,true],"amplitude":"x","settings":5})",
       "invalid args `frequencyHz` for command `analyze_frequency_spectrum`: invalid type: boolean `true`, expected "
       "f64"},
      {R"({"frequencyHz":[0,1,2],"amplitude":[1,"2",3],"rotationStatus":"entered"})",
       "invalid args `amplitude` for command `analyze_frequency_spectrum`: invalid type: string \"2\", expected f64"},
      {with_spectrum(R"("referenceFrequencyHz":"10","rotationStatus":"entered")"),
       "invalid args `referenceFrequencyHz` for command `analyze_frequency_spectrum`: invalid type: string \"10\", "
       "expected f64"},
      {with_spectrum(R"("referenceFrequencyHz":10)"),
       "invalid args `rotationStatus` for command `analyze_frequency_spectrum`: command analyze_frequency_spectrum "
       "missing required key rotationStatus"},
      {with_spectrum(R"("rotationStatus":null)"),
       "invalid args `rotationStatus` for command `analyze_frequency_spectrum`: invalid type: null, expected a string"},
      {with_spectrum(R"("rotationStatus":"x","settings":{"separationBins":2.5})"),
       prefix + "invalid type: floating point `2.5`, expected u64"},
      {with_spectrum(R"("rotationStatus":"x","settings":{"separationBins":5.0})"),
       prefix + "invalid type: floating point `5.0`, expected u64"},
      {with_spectrum(R"("rotationStatus":"x","settings":{"prominenceGuardBins":-1})"),
       prefix + "invalid value: integer `-1`, expected u64"},
      {with_spectrum(R"("rotationStatus":"x","settings":{"prominenceHalfWindowBins":"10"})"),
       prefix + "invalid type: string \"10\", expected u64"},
      {with_spectrum(R"("rotationStatus":"x","settings":{"globalThresholdRatio":null})"),
       prefix + "invalid type: null, expected f64"},
      {with_spectrum(R"("rotationStatus":"x","settings":{"minProminenceRatio":true})"),
       prefix + "invalid type: boolean `true`, expected f64"},
      {with_spectrum(R"("rotationStatus":"x","settings":{"separationBins":1,"x":0,"separationBins":2})"),
       prefix + "duplicate field `separationBins`"},
      {with_spectrum(R"("rotationStatus":"x","settings":[0.1,0.1,0.1,1,1,1,1,1])"),
       prefix + "invalid length 8, expected fewer elements in array"},
      {with_spectrum(R"("rotationStatus":"x","settings":[0.1,null])"), prefix + "invalid type: null, expected f64"},
      {with_spectrum(R"("rotationStatus":"x","settings":[0.1,0.1,0.1,1,1.5])"),
       prefix + "invalid type: floating point `1.5`, expected u64"},
      {with_spectrum(R"("rotationStatus":"x","settings":"default")"),
       prefix + "invalid type: string \"default\", expected struct FrequencyAnalysisSettings"},
      {with_spectrum(R"("rotationStatus":"x","settings":7)"),
       prefix + "invalid type: integer `7`, expected struct FrequencyAnalysisSettings"},
      // The analysis' own messages pass unchanged.
      {R"({"frequencyHz":[1,2,3,4,5],"amplitude":[1,2,3,4],"rotationStatus":"entered"})",
       "Честотният и амплитудният масив са с различна дължина: 5 срещу 4."},
      {R"({"frequencyHz":[1,3,2],"amplitude":[1,2,3],"rotationStatus":"entered"})",
       "Честотният масив трябва да бъде подреден във възходящ ред."},
  };
  for (const Case& c : cases) {
    Invoker invoker;
    // The whole Reply is compared, so a success that happened to carry the same text would not
    // pass.
    EXPECT_EQ(invoker.invoke(kCommand, c.args), testing::err(c.message)) << c.args;
  }
}

}  // namespace
}  // namespace korvane
