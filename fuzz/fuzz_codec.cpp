// The scrambling codec on any input: reading never fails, the text and the
// byte forms agree, and whatever is scrambled reads back unchanged.
#include "FuzzCheck.h"

#include "account/Cryptage.h"
#include "shell/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const QString text = FromCp1252(bytes);

    // A lookup reply as RequeteNumero reads it, and as the pages' DATAS are read.
    QByteArray plain;
    const bool scrambled = DecrypteXorBytes(bytes, &plain);
    const QString decoded = DecrypteXor(text);
    if (scrambled) {
        FUZZ_CHECK(decoded == FromCp1252(plain));
        FUZZ_CHECK(bytes.size() >= 9 && plain.size() <= (bytes.size() - 9) / 3);
    } else {
        FUZZ_CHECK(decoded == text);
    }

    // The stored password read back: either form, never a failure.
    const QString password = Decrypte(text, ScrambleKey());
    if (text.size() % 3 != 0 || decoded == text)
        FUZZ_CHECK(password == DecaleTexte(text, ScrambleKey()));
    FUZZ_CHECK(DecaleTexte(DecaleTexte(text, ScrambleKey()), 256 - ScrambleKey()) == text);

    // Anything scrambled with any key reads back as it was, "$" included.
    const int key = size > 0 ? data[0] : 0;
    QByteArray back;
    FUZZ_CHECK(DecrypteXorBytes(CrypteXorBytes(bytes, key), &back));
    FUZZ_CHECK(back == bytes);
    FUZZ_CHECK(DecrypteXor(CrypteXor(text, key)) == text);
    FUZZ_CHECK(Decrypte(Crypte(text, key), ScrambleKey()) == text);
    return 0;
}
