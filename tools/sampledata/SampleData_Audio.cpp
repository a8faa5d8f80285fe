// The sample game's sounds: generated tones for the clicks, a looping theme for the music, and the
// substitute of missing sounds. Sounds play from plain files under the data folder.
#include "tools/fixtures/FixturesWave.h"
#include "tools/packtools/PackTools.h"
#include "tools/sampledata/SampleData.h"

namespace {

constexpr uint32_t kRate = 22050;

// Plucked notes (each fading to silence by its end, so the theme loops without a click).
qfix::Bytes Notes(uint16_t channels, const std::vector<double>& hz, double seconds)
{
    qfix::Bytes samples;
    for (double f : hz) {
        qfix::Bytes note = qfix::MakeToneSamples(channels, kRate, seconds, f, 0.35, seconds);
        samples.insert(samples.end(), note.begin(), note.end());
    }
    return samples;
}

}  // namespace

void AddAudioSampleData(CPackWriter& pack, SamplePlainFiles* plainFiles)
{
    qfix::Bytes silence = qfix::MakePcmWav(1, kRate, qfix::Bytes(kRate / 10 * 2, 0));
    pack.Add("sounds/null.wav", silence.data(), silence.size());
    plainFiles->push_back({"sounds/null.wav", silence});
    const struct {
        const char* name;
        double seconds, hz;
    } clicks[] = {
        {"sounds/null_click.wav", 0.04, 300},
        {"sounds/default_click.wav", 0.06, 1000},
        {"sounds/negative_click.wav", 0.15, 200},
        {"sounds/abuse_click.wav", 0.2, 150},
    };
    for (const auto& c : clicks)
        plainFiles->push_back(
            {c.name, qfix::MakePcmWav(1, kRate, qfix::MakeToneSamples(1, kRate, c.seconds, c.hz, 0.5, c.seconds))});
    // Four seconds of C, E, G, E, twice.
    qfix::Bytes theme = Notes(2, {262, 330, 392, 330, 262, 330, 392, 523}, 0.5);
    plainFiles->push_back({"sounds/theme.wav", qfix::MakePcmWav(2, kRate, theme)});
}
