// The batch tool's command line: what it refuses, and how the start-up
// values, a configuration file and the options make the settings of a run.
#include "batch/batch_options.h"

#include "engine/messages.h"
#include "settings/configuration.h"
#include "settings/presets.h"
#include "settings/startup_defaults.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Outcome of one parse: the returned status, the options filled in, and the text sent to each
// stream, kept apart so that a test can tell normal output from error messages.
struct Parsed {
    int status;
    BatchOptions options;
    std::string out;
    std::string err;
};

Parsed parse(std::vector<std::string> args) {
    // Tests pass only the arguments; the program name takes the place of argv[0].
    args.insert(args.begin(), "tavelin-batch");
    // Holds pointers into the strings of args, so args must not change once this is filled. No
    // null pointer ends the array; the count passed below marks its end.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    Parsed p;
    std::ostringstream out, err;
    p.status = parse_batch_options(static_cast<int>(argv.size()), argv.data(), p.options, out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

// The settings a command line gives, with an optional configuration on top
// of the start-up values.
BatchSettings settings_of(std::vector<std::string> args, const ConfigurationValues* config = nullptr) {
    // A command line without an image or --gerber is refused, so an image name is put in front of
    // the options under test.
    args.insert(args.begin(), "layer.png");
    const Parsed p = parse(args);
    // An EXPECT and not an ASSERT, because a fatal assertion can only stand in a function that
    // returns void.
    EXPECT_EQ(p.status, ParseContinue) << p.err;
    // A fixed thread count keeps the expected settings independent of the machine. The order of
    // the next steps matters: each one overwrites what the earlier ones set, so options win over
    // the configuration and the configuration over the start-up values.
    BatchSettings s = batch_startup_settings(4);
    if (config) apply_configuration(*config, s);
    apply_options(p.options, s);
    return s;
}

// Each case pairs a command line with a piece of text its error must contain, often just the
// option's name so that the wording stays free. Some values sit right at a rule's edge: 1e-320 is
// not 0 but is subnormal, thickness 11 is one past the last index, and material row 29 is the one
// that stands for no match. Thickness -1, which a configuration file may hold, is refused as an
// option.
TEST(BatchOptions, RefusesUnusableCommandLinesWithAUsageMessage) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "IMAGE or --gerber is required"},
        {{"--dpi", "1000", "a.png"}, "--dpi requires --gerber"},
        {{"a.png", "--gerber", "l.gbr"}, "IMAGE excludes --gerber"},
        {{"--gerber", "l.gbr", "--dpi", "1000", "--source-at", "1,1mm"}, "--gerber needs --sink-at"},
        {{"--gerber", "l.gbr", "--dpi", "0", "--source-at", "1,1mm", "--sink-at", "2,2mm"},
         "--dpi: 0 gives no usable pixel size"},
        {{"--gerber", "l.gbr", "--dpi", "1000", "--source-at", "1;1mm", "--sink-at", "2,2mm"},
         "--source-at: \"1;1mm\" is not X,Y with a unit"},
        {{"--gerber", "l.gbr", "--dpi", "1000", "--source-at", "1,1mm", "--sink-at", "2,2mm", "--frame",
          "5,5,1,1mm"},
         "does not lie above and right of the lower left one"},
        {{"--gerber", "l.gbr", "--dpi", "1000", "--source-at", "1,1mm", "--sink-at", "2,2mm", "--pixel-x",
          "3"},
         "--pixel-x and --pixel-y come from --dpi with --gerber"},
        {{"a.png", "--bogus"}, "--bogus"},
        {{"a.png", "b.png"}, "b.png"},
        {{"a.png", "--voltage", "abc"}, "--voltage"},
        {{"a.png", "--voltage", "0"}, "--voltage"},
        {{"a.png", "--voltage", "nan"}, "--voltage"},
        {{"a.png", "--voltage", "1e-320"}, "is not a voltage other than 0"},
        {{"a.png", "--current", "0"}, "--current: 0 is not a current above 0"},
        {{"a.png", "--current", "-2"}, "--current: -2 is not a current above 0"},
        {{"a.png", "--current", "inf"}, "--current: inf is not a current above 0"},
        {{"a.png", "--pixel-x", "0.0001"}, "is not a pixel size of at least 0.001 and at most 10000"},
        {{"a.png", "--pixel-x", "1e-320"}, "--pixel-x"},
        {{"a.png", "--conductivity1", "1e-320"}, "is not a conductivity of 0 or above"},
        {{"a.png", "--temperature", "200.5"}, "--temperature"},
        {{"a.png", "--pixel-x", "0"}, "--pixel-x"},
        {{"a.png", "--pixel-y", "inf"}, "--pixel-y"},
        {{"a.png", "--thickness", "11"}, "--thickness"},
        {{"a.png", "--thickness", "-1"}, "--thickness"},
        {{"a.png", "--threads", "0"}, "--threads"},
        {{"a.png", "--threads", "2.5"}, "--threads"},
        {{"a.png", "--max-iterations", "0"}, "--max-iterations"},
        {{"a.png", "--cutoff", "-1e-16"}, "--cutoff"},
        {{"a.png", "--material1", "Unobtainium"}, "Unobtainium"},
        {{"a.png", "--material2", "29"}, "--material2"},
        {{"a.png", "--material2", "Conductive Material"}, "--material2"},
        {{"a.png", "--material3", "Tungsten (W)"}, "Tungsten (W)"}, // the name ends with a blank
        {{"a.png", "--material1", "14", "--conductivity1", "58"}, "--conductivity1"},
        {{"a.png", "--conductivity4", "-1"}, "--conductivity4"},
        {{"a.png", "--source", "0,255"}, "--source"},
        {{"a.png", "--sink", "0,256,0"}, "--sink"},
        {{"a.png", "--color1", "-1,0,0"}, "--color1"},
        {{"a.png", "--color2", "1,2,3,4"}, "--color2"},
        {{"a.png", "--color3", "1, 2,3"}, "--color3"},
        {{"a.png", "--show", "Current"}, "--show"},
        {{"a.png", "--show", "6"}, "--show"},
        {{"a.png", "--hotspots", "-1"}, "--hotspots"},
        {{"a.png", "--limit-density", "0"}, "--limit-density"},
        {{"a.png", "--limit-density", "nan"}, "--limit-density"},
        {{"a.png", "--colormap", "jet"}, "--colormap"},
        {{"a.png", "--range", "p98"}, "--range"},
        {{"a.png", "--range", "2:1"}, "--range"},
        {{"a.png", "--range", "1:1"}, "--range"},
        {{"a.png", "--range", "0:inf"}, "--range"},
        {{"a.png", "--range", "0,5:3"}, "--range"},
        {{"a.png", "--range", "3"}, "--range"},
        {{"a.png", "--show", "Voltage", "--log-scale"}, "--log-scale"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        // Adds the joined command line to any failure message, as the cases share the same checks.
        SCOPED_TRACE(line);
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.status, ExitUsage);
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // message begins with the prefix.
        EXPECT_EQ(p.err.rfind("Error! ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("--help"), std::string::npos) << p.err;
        // A refused command line must leave normal output empty, so that a script reading it does
        // not take an error for a result.
        EXPECT_EQ(p.out, "");
    }
}

// Looks for samples in the help text. Numbered options are represented by their first and last
// number, and item texts such as "Cold" and "Power density" check that the values to choose from
// are listed as well.
TEST(BatchOptions, HelpListsEveryOptionAndVersionPrintsTheProgramVersion) {
    const Parsed help = parse({"--help"});
    EXPECT_EQ(help.status, ExitSuccess);
    for (const char* option : {"--config",        "--voltage",       "--temperature",  "--pixel-x",
                               "--pixel-y",       "--thickness",     "--threads",      "--max-iterations",
                               "--cutoff",        "--material1",     "--material4",    "--conductivity1",
                               "--conductivity4", "--source",        "--sink",         "--substrate",
                               "--color1",        "--color4",        "--show",         "--colormap",
                               "--log",           "--quiet",         "--json",         "--data",
                               "--image",         "Tungsten (W) ",   "Current X vs Y", "Cold",
                               "--hotspots",      "--limit-density", "--legend",       "--report",
                               "Power density"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const Parsed version = parse({"--version"});
    EXPECT_EQ(version.status, ExitSuccess);
    // The whole output is compared: program name, one blank, version and a single line end.
    EXPECT_EQ(version.out, std::string("tavelin-batch ") + program_version + "\n");
}

// The expected values are written out here instead of being taken from the start-up constants, so
// a changed default makes this test fail. The 4 threads come from settings_of.
TEST(BatchOptions, WithoutOptionsARunHasTheWindowsStartUpSettings) {
    const BatchSettings s = settings_of({});
    EXPECT_EQ(s.voltage, 0.1);
    EXPECT_EQ(s.temperature_c, 20);
    EXPECT_EQ(s.pixel_x_um, 10);
    EXPECT_EQ(s.pixel_y_um, 10);
    EXPECT_EQ(s.thickness_index, 6);
    EXPECT_EQ(s.threads, 4);
    EXPECT_EQ(s.max_iterations, 10000);
    EXPECT_EQ(s.cutoff, 1e-16);
    const int rows[4] = {5, 14, 6, 15};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s.preset_row[k], rows[k]);
        // Exact comparison works because preset_conductivity does the same division on the same
        // table value.
        EXPECT_EQ(s.conductivity[k], 100 / material_presets[rows[k]].resistivity);
    }
    const std::uint32_t colours[7] = {0x0000FF00, 0x00FF0000, 0,         0xFF000000,
                                      0xC0C0C000, 0xFFD70000, 0x80808000};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(s.colours[k], colours[k]) << k;
    EXPECT_EQ(s.colormap, 0);
    EXPECT_EQ(s.output_kind, 0);

    const AnalysisSettings a = analysis_settings(s);
    // Index 6 is 1 oz, so the thickness is copper_thickness_per_oz itself, given here in
    // micrometres times 1e-6.
    EXPECT_DOUBLE_EQ(a.layer_thickness_m, 34.057102904199995e-6);
    EXPECT_EQ(a.material_name[0], "Copper Foil (Cu)");
    EXPECT_EQ(a.temperature_coefficient[0], 3.9);
}

// Row 14 is "Silver (Ag)", so both spellings must lead to the same conductivity, coefficient and
// name.
TEST(BatchOptions, APresetByNameOrRowSetsConductivityCoefficientAndName) {
    for (const char* preset : {"Silver (Ag)", "14"}) {
        SCOPED_TRACE(preset);
        // Options count materials from 1 and the arrays from 0, so --material1 is read back at
        // index 0.
        const AnalysisSettings a = analysis_settings(settings_of({"--material1", preset}));
        EXPECT_EQ(a.conductivity[0], 100 / 1.63);
        EXPECT_EQ(a.temperature_coefficient[0], 4.1);
        EXPECT_EQ(a.material_name[0], "Silver (Ag)");
    }
    // The blank at the end belongs to the table's name; the refusal cases above include the same
    // name without it.
    const AnalysisSettings tungsten = analysis_settings(settings_of({"--material4", "Tungsten (W) "}));
    EXPECT_EQ(tungsten.material_name[3], "Tungsten (W) ");
    EXPECT_EQ(tungsten.conductivity[3], 100 / 5.4);
}

TEST(BatchOptions, AConductivityTakesThePresetThatMatchesItAtTwoDecimals) {
    const struct {
        const char* value;
        const char* name;
        double coefficient;
    } cases[] = {
        {"58", "Copper Foil (Cu)", 3.9},
        {"59.03", "Copper Pure (Cu)", 4.3},
        {"6.675", "Solder Sn60Pb40", 0},
        {"58.005", "Conductive Material", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const AnalysisSettings a = analysis_settings(settings_of({"--conductivity2", c.value}));
        // The typed conductivity must survive unchanged; the matched preset lends only its name
        // and coefficient.
        EXPECT_EQ(a.conductivity[1], std::stod(c.value));
        EXPECT_EQ(a.material_name[1], c.name);
        EXPECT_EQ(a.temperature_coefficient[1], c.coefficient);
    }
}

// A width given alone sets the height too, but a height given alone leaves the width at its
// start-up value.
TEST(BatchOptions, PixelHeightFollowsTheWidthUnlessGiven) {
    BatchSettings s = settings_of({"--pixel-x", "25.4"});
    EXPECT_EQ(s.pixel_x_um, 25.4);
    EXPECT_EQ(s.pixel_y_um, 25.4);
    s = settings_of({"--pixel-x", "25.4", "--pixel-y", "12.5"});
    EXPECT_EQ(s.pixel_y_um, 12.5);
    // The same options in reverse order: the width must not overwrite a height that was given
    // before it.
    s = settings_of({"--pixel-y", "12.5", "--pixel-x", "25.4"});
    EXPECT_EQ(s.pixel_y_um, 12.5);
    s = settings_of({"--pixel-y", "12.5"});
    EXPECT_EQ(s.pixel_x_um, 10);
}

// The single-valued settings chosen here all differ from the start-up values, so one that was not
// taken over would keep its default and show up in the checks.
TEST(BatchOptions, ConfigurationLinesApplyAsTheWindowLoadsThemAndOptionsOverrideThem) {
    ConfigurationValues config{};
    config.voltage = 0.25;
    for (int k = 0; k < 4; ++k)
        config.conductivity[k] = preset_conductivity(5);
    // The two-decimal form of row 6, not its exact 59.0319, so the row expected below can only be
    // found by the rounded match.
    config.conductivity[2] = 59.03;
    config.thickness_index = 4;
    config.threads = 2;
    config.max_iterations = 700;
    config.cutoff = 1e-15;
    config.colormap_index = 3;
    config.pixel_x = 20;
    config.pixel_y = 30;

    BatchSettings s = settings_of({}, &config);
    EXPECT_EQ(s.voltage, 0.25);
    EXPECT_EQ(s.conductivity[2], 59.03);
    EXPECT_EQ(s.preset_row[2], 6);
    EXPECT_EQ(s.thickness_index, 4);
    EXPECT_EQ(s.threads, 2);
    EXPECT_EQ(s.max_iterations, 700);
    EXPECT_EQ(s.colormap, 3);
    EXPECT_EQ(s.pixel_x_um, 20);
    EXPECT_EQ(s.pixel_y_um, 30); // loading sets each input; no copying

    // The same configuration with options on top. The settings are built afresh by settings_of, so
    // nothing carries over from the run above.
    s = settings_of({"--voltage", "0.5", "--colormap", "Gray", "--pixel-x", "5", "--material3", "Gold (Au)"},
                    &config);
    EXPECT_EQ(s.voltage, 0.5);
    EXPECT_EQ(s.colormap, 1);
    EXPECT_EQ(s.pixel_x_um, 5);
    // The configured height of 30 gives way as well: --pixel-x without --pixel-y sets both, even
    // over a configuration.
    EXPECT_EQ(s.pixel_y_um, 5);
    // Gold is row 7; the option replaces row 6, which the configured conductivity had selected.
    EXPECT_EQ(s.preset_row[2], 7);

    config.thickness_index = -1; // no item chosen: the analysis uses 1/4 oz
    config.colormap_index = -1;
    s = settings_of({}, &config);
    // The -1 stays in the settings as no selection; the fallback weight is applied only when the
    // thickness is worked out.
    EXPECT_EQ(s.thickness_index, -1);
    EXPECT_EQ(s.colormap, -1);
    EXPECT_DOUBLE_EQ(analysis_settings(s).layer_thickness_m, 0.25 * copper_thickness_per_oz);
}

// Each chooser accepts an item's text or its index, and both must give the same numbering.
TEST(BatchOptions, ItemTextsAndIndexesNameTheSameResultsAndScales) {
    // Starting at -1, which is no item, exposes a parser that reports success without storing a
    // result.
    int kind = -1, colormap = -1;
    EXPECT_TRUE(parse_output_kind("Current X vs Y", &kind));
    EXPECT_EQ(kind, 3);
    EXPECT_TRUE(parse_output_kind("4", &kind));
    EXPECT_EQ(kind, 4);
    EXPECT_TRUE(parse_colormap("Hot", &colormap));
    EXPECT_EQ(colormap, 3);
    EXPECT_TRUE(parse_colormap("0", &colormap));
    EXPECT_EQ(colormap, 0);
    // The three parts fill the upper bytes in order and the lowest byte stays 0: 255 is FF, 215 is
    // D7 and 0 is 00.
    std::uint32_t colour = 0;
    EXPECT_TRUE(parse_colour("255,215,0", &colour));
    EXPECT_EQ(colour, 0xFFD70000u);
}

// Named ranges leave both ends at 0, while typed ends accept a sign and an exponent, so "-2.5:1e3"
// runs from -2.5 to 1000.
TEST(BatchOptions, RangesByNameOrTypedEnds) {
    const struct {
        const char* text;
        int mode;
        double minimum, maximum;
    } cases[] = {
        {"full", RangeFull, 0, 0},
        {"p99", RangePercentile99, 0, 0},
        {"p999", RangePercentile999, 0, 0},
        {"-2.5:1e3", RangeManual, -2.5, 1000},
        {"+0.5:0.75", RangeManual, 0.5, 0.75},
    };
    for (const auto& c : cases) {
        // A new object for each case, so that ends read from an earlier text cannot pass for this
        // one's.
        RangeChoice range;
        ASSERT_TRUE(parse_range(c.text, &range)) << c.text;
        EXPECT_EQ(range.mode, c.mode) << c.text;
        EXPECT_EQ(range.minimum, c.minimum) << c.text;
        EXPECT_EQ(range.maximum, c.maximum) << c.text;
    }
    // The logarithmic scale is a flag beside the range mode, so both must hold at once. It is
    // accepted with "Power density", whereas the refusal cases reject it with "Voltage".
    const Parsed p = parse({"a.png", "--range", "p99", "--log-scale", "--show", "Power density"});
    EXPECT_EQ(p.status, ParseContinue);
    EXPECT_EQ(p.options.range.mode, RangePercentile99);
    EXPECT_TRUE(p.options.range.log);
}

// Each row below the header becomes one run, and each cell becomes an argument of the form
// --column=value. The cells are not checked as settings here: "Silver" passes although no preset
// has exactly that name.
TEST(BatchOptions, ASweepTableGivesEachLineItsOptions) {
    using Runs = std::vector<std::vector<std::string>>;
    // In the second table the blanks around cells go, and the dashes before a column name are
    // optional. Inside quotes a comma is kept and a doubled quote stands for one, so the last cell
    // reads a, "b".dat.
    const struct {
        const char* table;
        Runs runs;
    } good[] = {
        {"thickness,temperature\n1,20\n3,-10\n", {{"--thickness=1", "--temperature=20"}, {"--thickness=3", "--temperature=-10"}}},
        // Dashes, spaces, blank lines, carriage returns and quotes.
        {" --material1 , data\r\n\r\n\"Silver\", \"a, \"\"b\"\".dat\" \n",
         {{"--material1=Silver", "--data=a, \"b\".dat"}}},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.table);
        Runs runs;
        std::string error;
        EXPECT_TRUE(parse_sweep_table(c.table, &runs, &error)) << error;
        EXPECT_EQ(runs, c.runs);
    }
    const struct {
        const char* table;
        const char* error;
    } bad[] = {
        {"", "Error! Sweep table: no header row"},
        {"thickness\n\n", "Error! Sweep table: no runs below the header"},
        {"thickness,temperature\n1\n", "Error! Sweep table line 2: 1 values for 2 columns"},
        {"thickness\n\"1\n", "Error! Sweep table line 2: a quote is not closed"},
        {"thickness,--thickness\n1,2\n", "Error! Sweep table line 1: the column thickness is named twice"},
        {"Thickness weight\n1\n", "Error! Sweep table line 1: \"Thickness weight\" is not an option name"},
        {"\n--sweep\nother.csv\n", "Error! Sweep table line 2: --sweep is an option of the whole sweep"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.table);
        Runs runs;
        std::string error;
        EXPECT_FALSE(parse_sweep_table(c.table, &runs, &error));
        // The whole message is compared, unlike the command-line refusals, where a piece is
        // enough.
        EXPECT_EQ(error, c.error);
    }
}

} // namespace

// Inches are multiplied by 25.4, so "1,2in" gives 25.4 and 50.8. The unit must follow the last
// number directly: "1,2 mm" is refused for its blank. So are a leading plus sign, which
// parse_range accepts, a number too large for a double, and a wrong count of numbers.
TEST(BatchOptions, BoardPointsNeedAUnitAndConvertToMillimetres) {
    const struct {
        const char* text;
        bool read;
        double x, y;
    } cases[] = {
        {"12.5,3.2mm", true, 12.5, 3.2},    {"-1,0.5mm", true, -1, 0.5}, {"1,2in", true, 25.4, 50.8},
        {"0.5,0.25inch", true, 12.7, 6.35}, {"1,2", false, 0, 0},        {"1,2 mm", false, 0, 0},
        {"1,2,3mm", false, 0, 0},           {",2mm", false, 0, 0},       {"+1,2mm", false, 0, 0},
        {"1e400,2mm", false, 0, 0},         {"nan,2mm", false, 0, 0},    {"1,2cm", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Neither coordinate is expected to be -7 in any case, so a value left unwritten after a
        // successful read is noticed.
        double mm[2] = {-7, -7};
        EXPECT_EQ(parse_board_numbers(c.text, 2, mm), c.read) << c.text;
        // For a refused text only the return value is checked; what the array then holds is left
        // open.
        if (!c.read) continue;
        // Compared with a small tolerance, since the conversion from inches may round in the last
        // digits.
        EXPECT_DOUBLE_EQ(mm[0], c.x) << c.text;
        EXPECT_DOUBLE_EQ(mm[1], c.y) << c.text;
    }
}
