// Language detection on 400-character texts in several scripts: `client::detect_lang` beside
// CLD2 called directly on the same texts. The ratio of the two rates is what the trimming,
// the cut, the code mapping and the script rule cost on top of CLD2.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <cld2/public/compact_lang_det.h>

#include <string>
#include <vector>

#include "client/detect.hpp"
#include "util/text.hpp"

namespace {

struct Sample {
    const char* name;
    const char* sentence;
};

const std::vector<Sample> kSamples = {
    {"latin_fr", "Le temps est magnifique aujourd'hui, alors nous allons nous promener au bord de la rivière. "},
    {"cyrillic_ru", "Сегодня прекрасная погода, поэтому мы пойдём гулять вдоль реки до самого вечера. "},
    {"greek_el", "Ο καιρός είναι υπέροχος σήμερα, οπότε θα πάμε βόλτα δίπλα στο ποτάμι. "},
    {"arabic_ar", "الطقس جميل اليوم، لذلك سنذهب في نزهة على ضفاف النهر حتى المساء. "},
    {"devanagari_hi", "आज मौसम बहुत सुहावना है, इसलिए हम शाम तक नदी के किनारे टहलने जाएंगे। "},
    {"thai_th", "วันนี้อากาศดีมาก เราจึงจะไปเดินเล่นริมแม่น้ำจนถึงตอนเย็น "},
    {"han_zh", "今天天气非常好，所以我们要沿着河边散步，一直走到傍晚。"},
    {"kana_ja", "今日はとても良い天気なので、夕方まで川沿いを散歩します。"},
    {"hangul_ko", "오늘은 날씨가 아주 좋아서 저녁까지 강가를 따라 산책할 거예요. "},
};

// The sentence repeated and cut to exactly 400 characters, as detect_lang keeps them.
std::string text_of(const Sample& sample) {
    std::string text;
    while (util::char_count(text) < 400) text += sample.sentence;
    return util::first_chars(text, 400);
}

void BM_DetectLang(benchmark::State& state, const Sample& sample) {
    const std::string text = text_of(sample);
    for (auto _ : state) benchmark::DoNotOptimize(client::detect_lang(text));
    state.counters["detections/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(client::detect_lang(text));
}

void BM_Cld2Direct(benchmark::State& state, const Sample& sample) {
    const std::string text = text_of(sample);
    bool reliable = false;
    for (auto _ : state) {
        auto language = CLD2::DetectLanguage(text.data(), static_cast<int>(text.size()), true, &reliable);
        benchmark::DoNotOptimize(language);
    }
    state.counters["detections/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(CLD2::LanguageCode(CLD2::DetectLanguage(text.data(), static_cast<int>(text.size()), true, &reliable)));
}

int register_all() {
    for (const auto& sample : kSamples) {
        benchmark::RegisterBenchmark((std::string("detect_lang/") + sample.name).c_str(), BM_DetectLang, sample);
        benchmark::RegisterBenchmark((std::string("cld2_direct/") + sample.name).c_str(), BM_Cld2Direct, sample);
    }
    return 0;
}

const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
