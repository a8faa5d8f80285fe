// Collects the script error reports while it lives: each report is its format with the argument
// put in place of %S or %s; several reports are joined by " | ".
#pragma once

#include <string>

#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "QualtroUtils/UtilsFile.h"

class BuiltinReports {
public:
    BuiltinReports()
    {
        s_current = this;
        g_pfnScriptErrorHook = Hook;
    }
    ~BuiltinReports()
    {
        g_pfnScriptErrorHook = nullptr;
        s_current = nullptr;
    }
    std::string Take()
    {
        std::string t = m_text;
        m_text.clear();
        return t;
    }

private:
    static void Hook(const char16_t*, const char16_t* format, const char* argument)
    {
        std::string text = QUtf16ToUtf8(format);
        for (const char* mark : {"%S", "%s"}) {
            size_t at = text.find(mark);
            if (at != std::string::npos)
                text.replace(at, 2, argument ? argument : "(null)");
        }
        std::string& all = s_current->m_text;
        all += (all.empty() ? "" : " | ") + text;
    }

    std::string m_text;
    static inline BuiltinReports* s_current = nullptr;
};
