#include "detect/cld2_codes.hpp"

#include <string>
#include <unordered_map>
#include <utility>

namespace detect {

namespace {

// Every language CLD2 knows, by the code CLD2::LanguageCode gives it. Where ISO 639-3 splits
// a macrolanguage, the code names the variety CLD2's models were trained on and the one the
// rest of the core expects: Mandarin for both Chinese scripts, Bokmål for "no", Standard
// Malay, Iranian Persian, Swahili proper. CLD2 tells the standard forms of Serbo-Croatian apart
// poorly (a Croatian sentence often comes back as Bosnian), so Bosnian counts as Croatian and
// Montenegrin as Serbian: a caller then gets a language it can translate from. Bihari ("bh")
// is a group of languages with no ISO 639-3 code, and CLD2's "xx-<script>" and "zz?" codes
// name no language at all, so these get no answer.
constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
    {"en", "eng"},  {"da", "dan"},  {"nl", "nld"},  {"fi", "fin"},  {"fr", "fra"},   {"de", "deu"},
    {"iw", "heb"},  {"it", "ita"},  {"ja", "jpn"},  {"ko", "kor"},  {"no", "nob"},   {"pl", "pol"},
    {"pt", "por"},  {"ru", "rus"},  {"es", "spa"},  {"sv", "swe"},  {"zh", "cmn"},   {"cs", "ces"},
    {"el", "ell"},  {"is", "isl"},  {"lv", "lav"},  {"lt", "lit"},  {"ro", "ron"},   {"hu", "hun"},
    {"et", "est"},  {"bg", "bul"},  {"hr", "hrv"},  {"sr", "srp"},  {"ga", "gle"},   {"gl", "glg"},
    {"tl", "tgl"},  {"tr", "tur"},  {"uk", "ukr"},  {"hi", "hin"},  {"mk", "mkd"},   {"bn", "ben"},
    {"id", "ind"},  {"la", "lat"},  {"ms", "zsm"},  {"ml", "mal"},  {"cy", "cym"},   {"ne", "nep"},
    {"te", "tel"},  {"sq", "sqi"},  {"ta", "tam"},  {"be", "bel"},  {"jw", "jav"},   {"oc", "oci"},
    {"ur", "urd"},  {"gu", "guj"},  {"th", "tha"},  {"ar", "ara"},  {"ca", "cat"},   {"eo", "epo"},
    {"eu", "eus"},  {"ia", "ina"},  {"kn", "kan"},  {"pa", "pan"},  {"gd", "gla"},   {"sw", "swh"},
    {"sl", "slv"},  {"mr", "mar"},  {"mt", "mlt"},  {"vi", "vie"},  {"fy", "fry"},   {"sk", "slk"},
    {"zh-Hant", "cmn"}, {"fo", "fao"}, {"su", "sun"}, {"uz", "uzb"}, {"am", "amh"},  {"az", "aze"},
    {"ka", "kat"},  {"ti", "tir"},  {"fa", "pes"},  {"bs", "hrv"},  {"si", "sin"},   {"nn", "nno"},
    {"xh", "xho"},  {"zu", "zul"},  {"gn", "grn"},  {"st", "sot"},  {"tk", "tuk"},   {"ky", "kir"},
    {"br", "bre"},  {"tw", "twi"},  {"yi", "yid"},  {"so", "som"},  {"ug", "uig"},   {"ku", "kur"},
    {"mn", "mon"},  {"hy", "hye"},  {"lo", "lao"},  {"sd", "snd"},  {"rm", "roh"},   {"af", "afr"},
    {"lb", "ltz"},  {"my", "mya"},  {"km", "khm"},  {"bo", "bod"},  {"dv", "div"},   {"chr", "chr"},
    {"syr", "syr"}, {"lif", "lif"}, {"or", "ori"},  {"as", "asm"},  {"co", "cos"},   {"ie", "ile"},
    {"kk", "kaz"},  {"ln", "lin"},  {"ps", "pus"},  {"qu", "que"},  {"sn", "sna"},   {"tg", "tgk"},
    {"tt", "tat"},  {"to", "ton"},  {"yo", "yor"},  {"mi", "mri"},  {"wo", "wol"},   {"ab", "abk"},
    {"aa", "aar"},  {"ay", "aym"},  {"ba", "bak"},  {"bi", "bis"},  {"dz", "dzo"},   {"fj", "fij"},
    {"kl", "kal"},  {"ha", "hau"},  {"ht", "hat"},  {"ik", "ipk"},  {"iu", "iku"},   {"ks", "kas"},
    {"rw", "kin"},  {"mg", "mlg"},  {"na", "nau"},  {"om", "orm"},  {"rn", "run"},   {"sm", "smo"},
    {"sg", "sag"},  {"sa", "san"},  {"ss", "ssw"},  {"ts", "tso"},  {"tn", "tsn"},   {"vo", "vol"},
    {"za", "zha"},  {"kha", "kha"}, {"sco", "sco"}, {"lg", "lug"},  {"gv", "glv"},   {"sr-ME", "srp"},
    {"ak", "aka"},  {"ig", "ibo"},  {"mfe", "mfe"}, {"haw", "haw"}, {"ceb", "ceb"},  {"ee", "ewe"},
    {"gaa", "gaa"}, {"hmn", "hmn"}, {"kri", "kri"}, {"loz", "loz"}, {"lua", "lua"},  {"luo", "luo"},
    {"new", "new"}, {"ny", "nya"},  {"os", "oss"},  {"pam", "pam"}, {"nso", "nso"},  {"raj", "raj"},
    {"crs", "crs"}, {"tum", "tum"}, {"ve", "ven"},  {"war", "war"},  {"nr", "nbl"},  {"tlh", "tlh"},
};

}  // namespace

std::optional<std::string_view> iso639_3_of_cld2(std::string_view cld2_code) {
    static const std::unordered_map<std::string_view, std::string_view> table(std::begin(kCodes), std::end(kCodes));
    auto it = table.find(cld2_code);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace detect
