// Parameter texts: INI-like 8-bit texts of sections and keys, read through typed getters.
//
// Each byte of the text is one character (0-255). Lines end at LF, CR or NUL. A header line
// "[NAME]" opens a section (blanks and tabs before ']' are ignored); a key line is "KEY = value"
// (blanks and tabs in the key are ignored; a '/' or ';' before the '=' makes it a comment).
// A text whose first 32-bit word equals its size is scrambled with the system key.
#pragma once

#include <cstdint>

#include "QualtroUtils/ResPacker.h"
#include "QualtroUtils/UtilsTypes.h"

#ifndef QUALTRO_SCRAMBLE_KEY
#error "QUALTRO_SCRAMBLE_KEY must be defined by the build"
#endif

// The key of scrambled parameter texts and pack entry names (a build setting).
constexpr uint32_t QUALTRO_KEY = (uint32_t)(QUALTRO_SCRAMBLE_KEY);

// Units of the lookup's line and value buffers: at most 4,094 characters, the line end and a NUL.
constexpr uint32_t PARAM_LINE_SIZE = 4096;

// XORs byte i with byte (i mod 4) of key (little-endian byte order), in place.
void XorBuffer(void* buffer, uint32_t size, uint32_t key);

// Up to eight hexadecimal digits after an optional "0x"; stops at the first other character.
uint32_t ParseHex32W(const char16_t* text);
// Decimal floating-point number (leading blanks, sign, digits, point, exponent); 0 when none.
double ParseFloatW(const char16_t* text);
// Leading blanks, an optional sign, then digits up to the first other character; 0 when none.
int32_t ParseIntW(const char16_t* text);

// True when line (length units, line end excluded) is a header of section.
bool MatchSectionLine(const char16_t* section, const char16_t* line, uint32_t length);
// True when line is a key line of key; *pEqual receives the index of its '='.
bool MatchKeyLine(const char16_t* key, const char16_t* line, uint32_t length, uint32_t* pEqual);
// Copies the value after the '=' (blanks and tabs after it skipped) into value
// (PARAM_LINE_SIZE units).
void ExtractValue(const char16_t* line, uint32_t equal, char16_t* value);

class CParameters : public CRoot {
public:
    CParameters() : m_nFindMode(0) {}
    ~CParameters() override {}

    // Mode 1 resumes each lookup in the section of the previous one when the section is the same.
    virtual void SetFindMode(int32_t mode) { m_nFindMode = mode; }

    virtual bool GetBool(const char16_t* section, const char16_t* key, bool def) = 0;
    virtual int8_t GetChar(const char16_t* section, const char16_t* key, int8_t def) = 0;
    virtual int16_t GetShort(const char16_t* section, const char16_t* key, int16_t def) = 0;
    virtual int32_t GetInt(const char16_t* section, const char16_t* key, int32_t def) = 0;
    virtual uint32_t GetHex(const char16_t* section, const char16_t* key, uint32_t def) = 0;
    virtual float GetFloat(const char16_t* section, const char16_t* key, float def) = 0;
    virtual double GetDouble(const char16_t* section, const char16_t* key, double def) = 0;
    // Key found (even with an empty value): out = value, 0. Else out = def, QS_FAIL.
    // out receives at most capacity - 1 units and a NUL.
    virtual QSTATUS GetString(const char16_t* section, const char16_t* key, const char16_t* def,
                              char16_t* out, uint32_t capacity) = 0;
    // Value found and not empty: out = prefix + value, 0. Else QS_FAIL, with out = prefix + def
    // when def is not empty, untouched otherwise.
    virtual QSTATUS GetStringEx(const char16_t* section, const char16_t* key, const char16_t* def,
                                char16_t* out, uint32_t capacity, const char16_t* prefix) = 0;

    // Parameter texts are read-only: every setter returns QS_FAIL.
    virtual QSTATUS SetBool(const char16_t* section, const char16_t* key, bool value);
    virtual QSTATUS SetChar(const char16_t* section, const char16_t* key, int8_t value);
    virtual QSTATUS SetShort(const char16_t* section, const char16_t* key, int16_t value);
    virtual QSTATUS SetInt(const char16_t* section, const char16_t* key, int32_t value);
    virtual QSTATUS SetHex(const char16_t* section, const char16_t* key, uint32_t value);
    virtual QSTATUS SetFloat(const char16_t* section, const char16_t* key, float value);
    virtual QSTATUS SetDouble(const char16_t* section, const char16_t* key, double value);
    virtual QSTATUS SetString(const char16_t* section, const char16_t* key, const char16_t* value);

protected:
    int32_t m_nFindMode;
};

// Over a block of memory that it does not own.
class CParametersStatic : public CParameters {
public:
    CParametersStatic(const void* text, uint32_t size);
    ~CParametersStatic() override;

    bool GetBool(const char16_t* section, const char16_t* key, bool def) override;
    int8_t GetChar(const char16_t* section, const char16_t* key, int8_t def) override;
    int16_t GetShort(const char16_t* section, const char16_t* key, int16_t def) override;
    int32_t GetInt(const char16_t* section, const char16_t* key, int32_t def) override;
    uint32_t GetHex(const char16_t* section, const char16_t* key, uint32_t def) override;
    float GetFloat(const char16_t* section, const char16_t* key, float def) override;
    double GetDouble(const char16_t* section, const char16_t* key, double def) override;
    QSTATUS GetString(const char16_t* section, const char16_t* key, const char16_t* def,
                      char16_t* out, uint32_t capacity) override;
    QSTATUS GetStringEx(const char16_t* section, const char16_t* key, const char16_t* def,
                        char16_t* out, uint32_t capacity, const char16_t* prefix) override;

    // Finds the key line; line (PARAM_LINE_SIZE units) then holds it and *pEqual the index of
    // its '='. The value buffer is not used.
    virtual bool FindKey(const uint8_t* text, uint32_t size, const char16_t* section,
                         const char16_t* key, char16_t* value, uint32_t* pEqual, char16_t* line);
    // Scans for the key from start (in section) or from the text's first byte (searching the
    // section). Returns the position just after the section's header line, NULL when not found.
    virtual const uint8_t* ScanKey(const uint8_t* text, uint32_t size, const char16_t* section,
                                   const char16_t* key, char16_t* value, uint32_t* pEqual,
                                   char16_t* line, const uint8_t* start);

    const uint8_t* GetText() const { return m_pText; }
    uint32_t GetSize() const { return m_nSize; }

protected:
    CParametersStatic();
    // Unscrambles an owned text when key != 0 and its first word equals its size.
    void Unscramble(uint32_t key);
    // Finds the key and extracts its value into value (PARAM_LINE_SIZE units).
    bool Lookup(const char16_t* section, const char16_t* key, char16_t* value);

    const uint8_t* m_pLastSection;   // just after the header line of the last section found
    char16_t* m_pszLastSection;      // its name (find mode 1)
    uint8_t* m_pText;
    uint32_t m_nSize;
};

// Over a private copy of a block (the built-in sets).
class CParametersStaticCopy : public CParametersStatic {
public:
    CParametersStaticCopy(const void* address, uint32_t size, uint32_t key);
    ~CParametersStaticCopy() override;
};

// Over a pack entry, found with the locator.
class CParametersPacker : public CParametersStatic {
public:
    CParametersPacker(const char16_t* entryName, PFN_FINDPACKERENTRY pfnFind, ResPacker* pPacker,
                      uint32_t key);
    ~CParametersPacker() override;
};

// Over a disk file.
class CParametersFile : public CParametersStatic {
public:
    CParametersFile(const char16_t* path, uint32_t key);
    ~CParametersFile() override;
};
