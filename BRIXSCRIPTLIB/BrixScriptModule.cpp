// Module loading: source text, include splicing, compiled module images, link check, listing.
#include <cstdio>
#include <cstring>
#include <string>

#include "BRIXSCRIPTLIB/BrixScriptBytes.h"
#include "QualtroUtils/UtilsFile.h"

namespace {

// Turns script source or a saved binary image into a module's tree of functions, blocks and
// symbols, and writes that tree back out as an image or a text listing. Both load routes reset the
// module and declare the host functions before filling it, then let the first four bytes choose
// between LoadImage and compilation. Source read from a file is cut into pieces around its include
// lines, and the pieces are compiled in reading order, with the file and line base they came from.
// Image writer and reader mirror one another field by field, so a change of layout belongs in
// both.
constexpr uint32_t kMagic = 0x77191214;
constexpr uint32_t kFormat = 0x00010000;
constexpr uint32_t kHostTrailer = 0x54534842;  // "BHST": names of the host functions the image was made with
// Deepest level of nested functions an image may hold, the root being level 0. It bounds the
// recursion of ImageReader::Function and ImageReader::Check when the input is damaged.
constexpr uint32_t kMaxDepth = 64;
constexpr uint32_t kMaxIncludeDepth = 16;
// An include turns one piece into three, so starting from a single piece 2047 includes fit: 1 + 2
// * 2047 = 4095.
constexpr uint32_t kMaxPieces = 4096;

// ---------------------------------------------------------------------------------------------
// Writing images

void WriteBlock(BsWriter& w, const BrixScriptBlock* b)
{
    // ImageReader::Block accepts -1 for a function's root block and the position in fn->blocks for
    // the others, so index must hold exactly these values.
    w.U32((uint32_t)b->index);
    w.U32(b->kind);
    w.U32(b->enclosing ? (uint32_t)b->enclosing->index : 0xFFFFFFFFu);
    w.U32(b->count);
    for (uint32_t i = 0; i < b->count; ++i) {
        const BrixScriptInstruction& ins = b->instructions[i];
        uint32_t f[5] = {ins.opcode, (uint32_t)ins.a, (uint32_t)ins.b, ins.file, ins.line};
        // All five fields of an instruction share one width, the smallest that holds the largest
        // of them. The all-ones value of a width is not used: 255 already takes 2 bytes and 0xFFFF
        // takes 4. Fields 7, 3, 300, 0, 12 are thus written with 2 bytes apiece, while an operand
        // of -1 (0xFFFFFFFF) makes all five take 4.
        uint32_t width = 1;
        for (uint32_t v : f) {
            if (v > 0xfffe)
                width = 4;
            else if (v >= 255 && width < 2)
                width = 2;
        }
        w.U8((uint8_t)width);
        // The opcode goes out twice, here in full and again as the first packed field. The reader
        // compares the two and rejects the image when they differ.
        w.U32(ins.opcode);
        for (uint32_t v : f) {
            uint8_t bytes[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
            w.Bytes(bytes, width);
        }
    }
    w.U32(b->entryDepth);
}

void WriteFunction(BsWriter& w, const BrixScriptFunction* fn)
{
    w.U8(fn->flags);
    w.U32(fn->moduleIndex);
    w.U32((uint32_t)fn->index);
    w.U32(fn->file);
    w.U32(fn->line);
    w.U8(fn->hasReturn);
    w.U32(fn->paramCount);
    w.Str(fn->name);
    w.U32(fn->enclosing ? (uint32_t)fn->enclosing->index : 0xFFFFFFFFu);
    WriteBlock(w, &fn->root);
    w.U32(fn->blockCount);
    for (uint32_t i = 0; i < fn->blockCount; ++i)
        WriteBlock(w, fn->blocks[i]);
    // Host functions are left out, because the loader declares them before it reads an image. The
    // number written must count just the script children that follow, or the reader would lose its
    // place.
    uint32_t scripts = 0;
    for (uint32_t i = 0; i < fn->childCount; ++i)
        if (fn->children[i]->hostIndex < 0)
            ++scripts;
    w.U32(scripts);
    for (uint32_t i = 0; i < fn->childCount; ++i) {
        const BrixScriptFunction* c = fn->children[i];
        if (c->hostIndex >= 0)
            continue;
        // The child's flags stand ahead of its record as well as inside it, since the reader needs
        // them to create the function before it can read the rest.
        w.U8(c->flags);
        WriteFunction(w, c);
    }
    w.U32(fn->symbolCount);
    for (uint32_t i = 0; i < fn->symbolCount; ++i) {
        const BrixScriptSymbol* s = fn->symbols[i];
        // Flags fill two bytes here; the reader creates the symbol from the second one.
        w.U8(s->flags);
        w.U8(s->flags);
        w.U32(s->file);
        w.U32(s->line);
        // The kind decides whether a value follows: integers and floats as their 32 bits, strings
        // as their text, since a pointer would mean nothing once loaded elsewhere. Any other kind
        // has no value bytes, and the reader branches in the same way.
        w.U8(s->constKind);
        if (s->constKind == BRIXSCRIPT_KIND_ULONG || s->constKind == BRIXSCRIPT_KIND_FLOAT)
            w.U32((uint32_t)s->constValue);
        else if (s->constKind == BRIXSCRIPT_KIND_STRING)
            w.Str((const char*)s->constValue);
        w.Str(s->name);
    }
    // The path adds nothing the tree does not already say. The reader builds its own while
    // creating functions and uses this copy to confirm that both trees have the same shape.
    w.U32(fn->depth);
    for (uint32_t i = 0; i < fn->depth; ++i)
        w.U32((uint32_t)fn->path[i]);
}

void WriteImage(BsWriter& w, BrixScriptModule* mod)
{
    w.U32(kMagic);
    w.U32(kFormat);
    w.U32(1);
    w.U32(1);
    w.U8(1);
    w.U32(mod->index);
    WriteFunction(w, &mod->root);
    w.U32(mod->fileCount);
    for (uint32_t i = 0; i < mod->fileCount; ++i)
        w.Str(mod->files[i]);
    // The trailer goes last because LoadImage treats it as optional: an image that ends after the
    // file names still loads. Names are written in host index order, which is how they are
    // compared.
    w.U32(kHostTrailer);
    w.U32(mod->hostCount);
    for (uint32_t i = 0; i < mod->hostCount; ++i)
        w.Str(mod->hosts[i]->name);
}

// ---------------------------------------------------------------------------------------------
// Reading images (outside input: every count, index and field is checked)

struct ImageReader {
    BrixScriptContext* ctx;
    BrixScriptModule* mod;
    BsReader r;
    // Holds the first failure met, and stays QS_OK when a plain read from r fails without going
    // through Fail.
    QSTATUS status = QS_OK;

    // Always returns false, so callers can write "return Fail()". The first code wins: when a
    // nested call has recorded out of memory, the callers' own Fail() on the way out does not
    // replace it.
    bool Fail(QSTATUS st = BRIXSCRIPT_E_FAIL)
    {
        if (status >= 0)
            status = st;
        return false;
    }

    // Reads a count and refuses it when that many records of at least minSize bytes cannot fit in
    // what is left, so a damaged count cannot cause a huge allocation or a long loop. With 100
    // bytes left and a minSize of 20, 5 passes and 6 fails. Dividing the remainder avoids the
    // overflow that multiplying the count could bring.
    bool Count(uint32_t* n, size_t minSize)
    {
        if (!r.U32(n))
            return Fail();
        if ((size_t)*n > r.Left() / minSize)
            return Fail();
        return true;
    }

    // Fills a block its function already owns, so what was allocated before a failure stays
    // attached to the module instead of being freed here. expectedIndex is -1 for a root block,
    // otherwise the block's position.
    bool Block(BrixScriptBlock* b, int32_t expectedIndex)
    {
        uint32_t index, kind, enclosing, count;
        if (!r.U32(&index) || !r.U32(&kind) || !r.U32(&enclosing) || !Count(&count, 6))
            return Fail();
        if ((int32_t)index != expectedIndex || kind > BRIXSCRIPT_BLOCK_WHILE)
            return Fail();
        b->kind = kind;
        b->instructions = count ? (BrixScriptInstruction*)BS_ALLOC(count * sizeof(BrixScriptInstruction)) : NULL;
        if (count && !b->instructions)
            return Fail(BRIXSCRIPT_E_OUTOFMEMORY);
        b->capacity = count;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t width;
            uint32_t copy, f[5];
            if (!r.U8(&width) || !r.U32(&copy))
                return Fail();
            if (width != 1 && width != 2 && width != 4)
                return Fail();
            for (uint32_t k = 0; k < 5; ++k)
                if (!r.Field(width, &f[k]))
                    return Fail();
            if (f[0] != copy || f[0] >= BRIXSCRIPT_OPCODE_COUNT)
                return Fail();
            b->instructions[i] = {f[0], (int32_t)f[1], (int32_t)f[2], f[3], f[4]};
            // count grows with the instructions stored rather than being set up front, so after a
            // failure halfway it covers initialised entries only.
            b->count = i + 1;
        }
        return r.U32(&b->entryDepth) || Fail();
    }

    // Reads one function record into fn and recurses for its script children. The order of reads
    // follows WriteFunction: header, root block, blocks, children, symbols, path. Operands inside
    // the blocks may name children and symbols that come later in the stream, so their checking
    // waits for Check.
    bool Function(BrixScriptFunction* fn, uint32_t level)
    {
        if (level > kMaxDepth)
            return Fail();
        uint8_t flags, hasReturn;
        uint32_t moduleIndex, index, file, line, paramCount, enclosing;
        char* name = NULL;
        // The name is read last in this chain, so a failure in an earlier field leaves no string
        // to release.
        if (!r.U8(&flags) || !r.U32(&moduleIndex) || !r.U32(&index) || !r.U32(&file) || !r.U32(&line) ||
            !r.U8(&hasReturn) || !r.U32(&paramCount) || !r.Str(&name))
            return Fail();
        // A function below the root takes over the name string, and its index, given when it was
        // created, must equal the stored one. The root keeps the name and flags it has, so a name
        // stored for it is freed.
        if (fn->enclosing) {
            fn->name = name;
            if ((int32_t)index != fn->index)
                return Fail();  // made with another set of host functions, or damaged
        } else if (name) {
            BS_FREE(name);
        }
        if (!r.U32(&enclosing))
            return Fail();
        fn->flags = fn->enclosing ? flags : fn->flags;
        fn->file = file;
        fn->line = line;
        fn->hasReturn = hasReturn ? 1 : 0;
        fn->paramCount = paramCount;
        if (paramCount > 0xFFFF)
            return Fail();
        if (!Block(&fn->root, -1))
            return false;
        uint32_t blocks;
        // 20 bytes is a block without instructions: index, kind, enclosing, count and entry depth,
        // 4 bytes apiece.
        if (!Count(&blocks, 20))
            return false;
        for (uint32_t i = 0; i < blocks; ++i) {
            BrixScriptBlock* b = BsNewBlock(fn, 0, NULL);
            if (!b)
                return Fail(BRIXSCRIPT_E_OUTOFMEMORY);
            if (!Block(b, (int32_t)i))
                return false;
        }
        uint32_t children;
        if (!Count(&children, 40))
            return false;
        for (uint32_t i = 0; i < children; ++i) {
            uint8_t childFlags;
            if (!r.U8(&childFlags))
                return Fail();
            // The function is created with no name; the recursive call below supplies it along
            // with the other fields. Creation also builds the path that the end of the record is
            // compared with, hence the test of c->path.
            BrixScriptFunction* c = BsNewFunction(fn, NULL, childFlags, mod);
            if (!c || !c->path)
                return Fail(BRIXSCRIPT_E_OUTOFMEMORY);
            if (!Function(c, level + 1))
                return false;
        }
        uint32_t symbols;
        if (!Count(&symbols, 15))
            return false;
        for (uint32_t i = 0; i < symbols; ++i) {
            uint8_t f0, f1, constKind;
            uint32_t sfile, sline;
            if (!r.U8(&f0) || !r.U8(&f1) || !r.U32(&sfile) || !r.U32(&sline) || !r.U8(&constKind))
                return Fail();
            // Kinds are tested as a range, relying on the string kind being the highest one an
            // image may hold.
            if (constKind > BRIXSCRIPT_KIND_STRING)
                return Fail();
            uintptr_t value = 0;
            if (constKind == BRIXSCRIPT_KIND_ULONG || constKind == BRIXSCRIPT_KIND_FLOAT) {
                uint32_t v;
                if (!r.U32(&v))
                    return Fail();
                value = v;
            } else if (constKind == BRIXSCRIPT_KIND_STRING) {
                char* text;
                if (!r.Str(&text))
                    return Fail();
                value = (uintptr_t)text;
            }
            char* sname;
            // Until the symbol exists, this loop owns both the constant's text and the name, so
            // each failure from here on has to free whichever of them was read.
            if (!r.Str(&sname)) {
                if (constKind == BRIXSCRIPT_KIND_STRING && value)
                    BS_FREE((void*)value);
                return Fail();
            }
            BrixScriptSymbol* s = BsNewSymbol(fn, f1, NULL, sfile, sline);
            if (!s) {
                if (constKind == BRIXSCRIPT_KIND_STRING && value)
                    BS_FREE((void*)value);
                if (sname)
                    BS_FREE(sname);
                return Fail(BRIXSCRIPT_E_OUTOFMEMORY);
            }
            // The symbol was created without a name and now takes over the string that was read.
            // Its hash has to be set by hand to match.
            s->name = sname;
            s->nameHash = BsNameHash(sname);
            s->constKind = constKind;
            s->constValue = value;
        }
        uint32_t depth;
        // Together with the index test above, this rejects an image whose tree does not line up
        // with the one just built.
        if (!r.U32(&depth) || depth != fn->depth)
            return Fail();
        for (uint32_t i = 0; i < depth; ++i) {
            uint32_t p;
            if (!r.U32(&p) || (int32_t)p != fn->path[i])
                return Fail();
        }
        return true;
    }

    // Operands that name records are checked once the whole tree is read.
    bool CheckBlock(BrixScriptFunction* fn, const BrixScriptBlock* b)
    {
        BrixScriptFunction* root = &mod->root;
        for (uint32_t i = 0; i < b->count; ++i) {
            const BrixScriptInstruction& ins = b->instructions[i];
            switch (ins.opcode) {
            case OP_PUSH_VAR:
                // Variables are named by their position among the symbols of the function that
                // holds the block, not of an enclosing one.
                if (ins.a < 0 || (uint32_t)ins.a >= fn->symbolCount)
                    return Fail();
                break;
            case OP_ENTER_BLOCK:
                if (ins.b < 0 || (uint32_t)ins.b >= fn->blockCount)
                    return Fail();
                break;
            case OP_CALL_SCRIPT:
                // The operand indexes the function's own children, and a host function among them
                // is refused, since host calls have an opcode of their own.
                if (ins.a < 0 || (uint32_t)ins.a >= fn->childCount || fn->children[ins.a]->hostIndex >= 0)
                    return Fail();
                break;
            case OP_CALL_HOST:
                // A host call names its target twice: a is the child of the root and b the host
                // index. Both are range-checked before the child is looked at, and they must
                // agree.
                if (ins.a < 0 || (uint32_t)ins.a >= root->childCount || ins.b < 0 ||
                    (uint32_t)ins.b >= mod->hostCount || root->children[ins.a]->hostIndex != ins.b)
                    return Fail();
                break;
            case OP_JUMP_IF_ZERO:
                // A target equal to count is accepted: it stands just past the last instruction,
                // at the end of the block.
                if (ins.b < 0 || (uint32_t)ins.b > b->count)
                    return Fail();
                break;
            case OP_BIND_PARAM:
            case OP_POP:
                if (ins.a < 0 || ins.b < 0)
                    return Fail();
                break;
            default:
                break;
            }
        }
        return true;
    }

    // Walks the finished tree and checks each function's operands against its own symbols, blocks
    // and children. It runs after the whole image has been read, when these tables are complete.
    bool Check(BrixScriptFunction* fn, uint32_t level)
    {
        if (level > kMaxDepth || !CheckBlock(fn, &fn->root))
            return Fail();
        for (uint32_t i = 0; i < fn->blockCount; ++i)
            if (!CheckBlock(fn, fn->blocks[i]))
                return false;
        for (uint32_t i = 0; i < fn->childCount; ++i)
            if (!Check(fn->children[i], level + 1))
                return false;
        return true;
    }
};

// Reads an image into a module that has been reset and has its host functions declared; both are
// needed for the stored indices to match. A wrong version gets a code of its own, apart from a
// damaged header.
QSTATUS LoadImage(BrixScriptContext* ctx, BrixScriptModule* mod, const void* buffer, size_t size)
{
    ImageReader ir{ctx, mod, BsReader(buffer, size)};
    uint32_t magic, format, version, version2, moduleIndex;
    uint8_t flag;
    if (!ir.r.U32(&magic) || !ir.r.U32(&format) || !ir.r.U32(&version))
        return BsFail(ctx, BRIXSCRIPT_E_FILE);
    if (version != 1)
        return BsFail(ctx, BRIXSCRIPT_E_VERSION);
    if (!ir.r.U32(&version2) || !ir.r.U8(&flag) || version2 != 1 || flag != 1)
        return BsFail(ctx, BRIXSCRIPT_E_FILE);
    // The module keeps its own slot index whatever index the image was made in.
    if (!ir.r.U32(&moduleIndex) || !ir.Function(&mod->root, 0))
        return BsFail(ctx, ir.status < 0 ? ir.status : BRIXSCRIPT_E_FAIL);
    uint32_t files;
    if (!ir.Count(&files, 4))
        return BsFail(ctx, ir.status);
    for (uint32_t i = 0; i < files; ++i) {
        char* name;
        if (!ir.r.Str(&name))
            return BsFail(ctx, BRIXSCRIPT_E_FAIL);
        QSTATUS st = BsAddFileName(mod, name ? name : "", NULL);
        if (name)
            BS_FREE(name);
        if (st < 0)
            return BsFail(ctx, st);
    }
    // Optional trailer: the host functions the image was compiled with.
    uint32_t tag;
    // An image with no trailer, or with another tag here, is accepted without comparing hosts.
    // When the tag matches, the hosts must agree in number, order and name, because host calls
    // refer to them by index.
    if (ir.r.Left() >= 8 && ir.r.U32(&tag) && tag == kHostTrailer) {
        uint32_t hosts;
        bool same = ir.r.U32(&hosts) && hosts == mod->hostCount;
        // The loop stops at the first difference. The rest of the names need not be read, as
        // nothing after them is used.
        for (uint32_t i = 0; same && i < hosts; ++i) {
            char* name;
            if (!ir.r.Str(&name))
                return BsFail(ctx, BRIXSCRIPT_E_FAIL);
            same = name && mod->hosts[i]->name && strcmp(name, mod->hosts[i]->name) == 0;
            if (name)
                BS_FREE(name);
        }
        if (!same)
            return BsError(ctx, mod, BRIXSCRIPT_E_FAIL, 0, 0,
                           u"the compiled module was made with other host functions");
    }
    if (!ir.Check(&mod->root, 0))
        return BsFail(ctx, ir.status);
    // Set last, so that an image failing any earlier test does not reach this state.
    mod->state = 1;
    return QS_OK;
}

// ---------------------------------------------------------------------------------------------
// Files

QSTATUS ReadWholeFile(const char16_t* path, char** out, size_t* size)
{
    // On success the caller owns the buffer and releases it with BS_FREE; on failure neither
    // output is set. The size leaves out the zero byte added after the data, so an empty file
    // gives an empty string and size 0.
    FILE* f = QFileOpenW(path, "rb");
    if (!f)
        return BRIXSCRIPT_E_OPEN;
    QSTATUS st = QS_OK;
    long len = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        len = ftell(f);
    // The upper limit matters where long has 64 bits; it keeps lengths within a signed 32-bit
    // range.
    if (len < 0 || fseek(f, 0, SEEK_SET) != 0 || (unsigned long)len > 0x7FFFFFFFul) {
        fclose(f);
        return BRIXSCRIPT_E_FILE;
    }
    char* data = (char*)BS_ALLOC((size_t)len + 1);
    if (!data) {
        fclose(f);
        return BRIXSCRIPT_E_OUTOFMEMORY;
    }
    if (len && fread(data, 1, (size_t)len, f) != (size_t)len)
        st = BRIXSCRIPT_E_FILE;
    fclose(f);
    if (st < 0) {
        BS_FREE(data);
        return st;
    }
    data[len] = 0;
    *out = data;
    *size = (size_t)len;
    return QS_OK;
}

std::u16string Widen(const char* s)
{
    std::u16string w;
    // Each byte becomes one UTF-16 unit. The step through uint8_t prevents sign extension where
    // char is signed: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; *s; ++s)
        w.push_back((char16_t)(uint8_t)*s);
    return w;
}

// A stretch of one source file between include lines. The text belongs to the piece and FreePieces
// releases it. including is the index of the piece that was cut to make this one (-1 for the main
// file), and fileStart marks the first piece of a file, where line counting starts again.
struct Piece {
    uint32_t file;
    char* text;
    size_t length;
    uint32_t lineBase;
    int32_t including;
    uint32_t lineCount;
    uint32_t fileStart;
    uint32_t depth;
};

uint32_t CountLines(const char* text, size_t length)
{
    uint32_t n = 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\n')
            ++n;
    return n;
}

// Line base of a piece: the lines of the earlier pieces of the same file along its chain.
uint32_t LineBase(const Piece* pieces, uint32_t j)
{
    if (pieces[j].fileStart)
        return 0;
    uint32_t base = 0;
    for (int32_t p = pieces[j].including; p >= 0; p = pieces[p].including) {
        base += pieces[p].lineCount;
        if (pieces[p].fileStart)
            break;
    }
    return base;
}

// First include line of a text: "include" at the start of a line (after blanks), a blank and a
// quote. Returns the position of the word or -1.
long FindInclude(const char* text, size_t length, size_t* quote)
{
    size_t i = 0;
    while (i < length) {
        size_t p = i;
        while (p < length && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        // At least one character must follow the word. For two blanks, the word, one blank and a
        // quote, the result is 2 and the quote is at 10. The quote output is written only when a
        // line is found.
        if (p + 7 < length && memcmp(text + p, "include", 7) == 0) {
            size_t q = p + 7;
            size_t blanks = 0;
            while (q < length && (text[q] == ' ' || text[q] == '\t')) {
                ++q;
                ++blanks;
            }
            if (blanks && q < length && text[q] == '"') {
                *quote = q;
                return (long)p;
            }
        }
        while (i < length && text[i] != '\n')
            ++i;
        ++i;
    }
    return -1;
}

void FreePieces(Piece* pieces, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (pieces[i].text)
            BS_FREE(pieces[i].text);
    BS_FREE(pieces);
}

// Takes over text and frees it on every path. The first loop expands includes until no piece has
// one left, the second compiles, so nothing is compiled when an include fails.
QSTATUS LoadSourceFile(BrixScriptContext* ctx, BrixScriptModule* mod, const char16_t* folder,
                       const char16_t* relativeName, char* text, size_t length)
{
    char* mainName = BrixScriptStrDupW(relativeName);
    if (!mainName) {
        BS_FREE(text);
        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    }
    // Included names are taken from the main file's folder, also when the include stands in a
    // nested file. With "scripts/main.txt", including "lib/a.txt" gives "scripts/lib/a.txt", and a
    // "b.txt" named in there gives "scripts/b.txt".
    std::string dir = mainName;
    size_t cut = dir.find_last_of("/\\");
    dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
    uint32_t mainFile;
    QSTATUS st = BsAddFileName(mod, mainName, &mainFile);
    BS_FREE(mainName);
    if (st < 0) {
        BS_FREE(text);
        return BsFail(ctx, st);
    }
    uint32_t count = 1, capacity = 16;
    Piece* pieces = (Piece*)BS_CALLOC(capacity, sizeof(Piece));
    if (!pieces) {
        BS_FREE(text);
        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    }
    pieces[0] = {mainFile, text, length, 0, -1, 0, 1, 0};
    // count grows while the loop runs. An included file lands right after the piece just cut, so
    // it is searched next and its own includes open before the rest of the including file is
    // looked at.
    for (uint32_t j = 0; j < count && st >= 0; ++j) {
        Piece& pc = pieces[j];
        size_t quote;
        long at = FindInclude(pc.text, pc.length, &quote);
        if (at < 0) {
            pc.lineCount = CountLines(pc.text, pc.length);
            continue;
        }
        uint32_t line = LineBase(pieces, j) + CountLines(pc.text, (size_t)at) + 1;
        size_t close = quote + 1;
        while (close < pc.length && pc.text[close] != '"' && pc.text[close] != '\n')
            ++close;
        // The closing quote must be followed directly by a carriage return and a line feed, so an
        // include that ends the text without them is refused. The depth test also ends a file that
        // includes itself: the main file has depth 0, and an include met at depth 16 is an error.
        if (close + 2 >= pc.length + 0 || pc.text[close] != '"' || pc.text[close + 1] != '\r' ||
            pc.text[close + 2] != '\n' || pc.depth >= kMaxIncludeDepth || count + 2 > kMaxPieces) {
            st = BsError(ctx, mod, BRIXSCRIPT_E_SYNTAX, pc.file, line, u"the 'include' command is invalid");
            break;
        }
        std::string rel = dir + std::string(pc.text + quote + 1, close - quote - 1);
        std::u16string path = std::u16string(folder ? folder : u"") + Widen(rel.c_str());
        char* incText;
        size_t incLength;
        if ((st = ReadWholeFile(path.c_str(), &incText, &incLength)) < 0) {
            BsFail(ctx, st);
            break;
        }
        uint32_t incFile;
        if ((st = BsAddFileName(mod, rel.c_str(), &incFile)) < 0) {
            BS_FREE(incText);
            BsFail(ctx, st);
            break;
        }
        // The remainder is copied, starting with the line end after the quote, so that each piece
        // can free its own text. This happens before the cut below, which overwrites a byte of the
        // current text.
        size_t restLength = pc.length - close - 1;
        char* rest = BrixScriptStrDup(pc.text + close + 1, restLength);
        if (!rest) {
            BS_FREE(incText);
            st = BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
            break;
        }
        if (count + 2 > capacity) {
            Piece* grown = (Piece*)BS_REALLOC(pieces, (size_t)(capacity * 2) * sizeof(Piece));
            if (!grown) {
                BS_FREE(incText);
                BS_FREE(rest);
                st = BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
                break;
            }
            pieces = grown;
            capacity *= 2;
        }
        // Growing the array may have moved it, which leaves pc dangling, so the piece is fetched
        // again.
        Piece& cur = pieces[j];
        // Later pieces move up by two to make room. Their including indices stay right, because
        // those name pieces already cut, which stand before j and do not move.
        memmove(&pieces[j + 3], &pieces[j + 1], (count - j - 1) * sizeof(Piece));
        pieces[j + 1] = {incFile, incText, incLength, 0, (int32_t)j, 0, 1, cur.depth + 1};
        pieces[j + 2] = {cur.file, rest, restLength, 0, (int32_t)j, 0, 0, cur.depth};
        count += 2;
        // The current piece now ends before the include word. Its line count has to be final here,
        // since LineBase adds it up for the pieces that follow.
        cur.length = (size_t)at;
        cur.text[at] = 0;
        cur.lineCount = CountLines(cur.text, cur.length);
    }
    for (uint32_t j = 0; j < count && st >= 0; ++j)
        st = BrixScriptCompileText(ctx, mod, pieces[j].text, pieces[j].length, pieces[j].file, LineBase(pieces, j));
    FreePieces(pieces, count);
    return st;
}

void FinishCompile(BrixScriptModule* mod)
{
    // Runs after source compilation, whether it succeeded or not. Images do not pass through here.
    BsDropTo(&mod->globals, 0);
    BsResolveReferences(&mod->root);
}

// Indexed by opcode, so the names must stay in the order of the opcode values, and a new opcode
// needs its name at the same position.
const char* const s_opNames[BRIXSCRIPT_OPCODE_COUNT] = {
    "ALIAS", "BIND_PARAM", "PUSH_VAR", "POP", "ASSIGN", "LOAD_LONG", "NOT", "MUL", "DIV",
    "ADD", "SUB", "EQ", "NE", "LT", "LE", "GT", "GE", "AND", "OR",
    "JUMP_IF_ZERO", "LEAVE_IF_ZERO", "CALL_HOST", "CALL_SCRIPT", "ENTER_BLOCK", "RETURN", "BREAK", "CONTINUE"};

void ListBlock(std::string& out, const BrixScriptBlock* b)
{
    char line[160];
    StrFormatA(line, sizeof(line), "  block %d kind %u depth %u\n", b->index, b->kind, b->entryDepth);
    out += line;
    for (uint32_t i = 0; i < b->count; ++i) {
        const BrixScriptInstruction& ins = b->instructions[i];
        StrFormatA(line, sizeof(line), "    %u: %s %d %d\n", i,
                   ins.opcode < BRIXSCRIPT_OPCODE_COUNT ? s_opNames[ins.opcode] : "?", ins.a, ins.b);
        out += line;
    }
}

void ListFunction(std::string& out, const BrixScriptFunction* fn)
{
    if (fn->hostIndex >= 0)
        return;
    char line[320];
    StrFormatA(line, sizeof(line), "function %s index %d flags 0x%02x params %u symbols %u\n",
               fn->name ? fn->name : "(top)", fn->index, fn->flags, fn->paramCount, fn->symbolCount);
    out += line;
    // The top-level function has a body without carrying the defined flag; other functions list
    // their blocks only when it is set.
    if (fn->flags & BRIXSCRIPT_FN_DEFINED || !fn->enclosing) {
        ListBlock(out, &fn->root);
        for (uint32_t i = 0; i < fn->blockCount; ++i)
            ListBlock(out, fn->blocks[i]);
    }
    for (uint32_t i = 0; i < fn->childCount; ++i)
        ListFunction(out, fn->children[i]);
}

QSTATUS CheckFunctionLinks(BrixScriptContext* ctx, BrixScriptModule* mod, BrixScriptFunction* fn)
{
    // Functions come first, then variables, then the nested functions. The walk stops at the first
    // missing link, so one error is reported per run.
    for (uint32_t i = 0; i < fn->childCount; ++i) {
        BrixScriptFunction* c = fn->children[i];
        bool missing = (c->flags & BRIXSCRIPT_FN_UNRESOLVED) != 0;
        if (!missing && (c->flags & BRIXSCRIPT_FN_PARENT_REF) && !(c->flags & BRIXSCRIPT_FN_DEFINED)) {
            missing = true;
            uint32_t guard = 0;
            // A function referred to but not defined here may come from any ancestor module that
            // exports it. The counter ends the search after 1024 modules, even if the parent links
            // form a ring.
            for (BrixScriptModule* p = mod->parent; p && missing && guard++ < 1024; p = p->parent)
                if (BsFindChild(&p->root, c->name, BRIXSCRIPT_FN_EXPORTED))
                    missing = false;
        }
        if (missing) {
            BsError(ctx, mod, BRIXSCRIPT_E_MISSING_FUNCTION, c->file, c->line,
                    u"the specified function is missing: \"%S\"", c->name);
            // The specific code goes to BsError with the place of the declaration, while the
            // caller gets the general failure.
            return BRIXSCRIPT_E_FAIL;
        }
    }
    for (uint32_t i = 0; i < fn->symbolCount; ++i) {
        BrixScriptSymbol* s = fn->symbols[i];
        if ((s->flags & BRIXSCRIPT_SYM_EXTERN) && !BsFindParentExport(mod, s->name, NULL)) {
            BsError(ctx, mod, BRIXSCRIPT_E_MISSING_VARIABLE, s->file, s->line,
                    u"the specified variable is missing: \"%S\"", s->name);
            return BRIXSCRIPT_E_FAIL;
        }
    }
    for (uint32_t i = 0; i < fn->childCount; ++i) {
        QSTATUS st = CheckFunctionLinks(ctx, mod, fn->children[i]);
        if (st < 0)
            return st;
    }
    return QS_OK;
}

}  // namespace

QSTATUS BrixScriptLoadFromMemory(BrixScriptContext* ctx, BrixScriptModule* mod, const void* buffer, size_t size)
{
    return BrixScriptLoadNamedFromMemory(ctx, mod, buffer, size, NULL);
}

QSTATUS BrixScriptLoadNamedFromMemory(BrixScriptContext* ctx, BrixScriptModule* mod, const void* buffer, size_t size,
                                      const char* name)
{
    BsSettle(ctx);
    if (!BsModuleInContext(ctx, mod) || (!buffer && size))
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    QSTATUS st = BrixScriptResetModule(ctx, mod, false);
    if (st < 0)
        return st;
    if ((st = BsDeclareHostFunctions(ctx, mod)) < 0)
        return st;
    const uint8_t* b = (const uint8_t*)buffer;
    // The bytes are put together one by one, so the buffer needs no alignment and the host's byte
    // order does not matter. An image starts with the bytes 14 12 19 77.
    if (size >= 4 && ((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24)) == kMagic)
        return LoadImage(ctx, mod, buffer, size);
    // The text is file 0.
    if (name && (st = BsAddFileName(mod, name, NULL)) < 0)
        return BsFail(ctx, st);
    // Text from memory is compiled in one go, without the search for include lines that files get.
    st = BrixScriptCompileText(ctx, mod, (const char*)buffer, size, 0, 0);
    FinishCompile(mod);
    return st;
}

QSTATUS BrixScriptLoadFromFile(BrixScriptContext* ctx, BrixScriptModule* mod, const char16_t* folder,
                               const char16_t* relativeName)
{
    BsSettle(ctx);
    if (!BsModuleInContext(ctx, mod) || !relativeName)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    // Folder and name are joined as they stand, so the folder must bring its own separator at the
    // end.
    std::u16string path = std::u16string(folder ? folder : u"") + relativeName;
    char* text;
    size_t length;
    // The file is read before the module is reset, so one that cannot be opened or is too short
    // leaves the module's contents in place.
    QSTATUS st = ReadWholeFile(path.c_str(), &text, &length);
    if (st < 0)
        return BsFail(ctx, st);
    if (length < 4) {
        BS_FREE(text);
        return BsFail(ctx, BRIXSCRIPT_E_FILE);
    }
    if ((st = BrixScriptResetModule(ctx, mod, false)) < 0 || (st = BsDeclareHostFunctions(ctx, mod)) < 0) {
        BS_FREE(text);
        return st;
    }
    const uint8_t* b = (const uint8_t*)text;
    if (((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24)) == kMagic) {
        st = LoadImage(ctx, mod, text, length);
        BS_FREE(text);
        return st;
    }
    // From here the text belongs to LoadSourceFile and must not be freed again; on the image route
    // above it is still freed here.
    st = LoadSourceFile(ctx, mod, folder, relativeName, text, length);
    FinishCompile(mod);
    return st;
}

uint8_t* BrixScriptSaveCompiledToMemory(BrixScriptContext* ctx, BrixScriptModule* mod, size_t* outSize)
{
    if (!ctx || !mod)
        return NULL;
    BsWriter w;
    WriteImage(w, mod);
    // The finished buffer passes to the caller, who releases it with BS_FREE as
    // BrixScriptSaveCompiled does. NULL means a null argument or a lack of memory, and only the
    // latter sets lastCode.
    uint8_t* data = w.Take(outSize);
    if (!data)
        ctx->lastCode = BRIXSCRIPT_E_OUTOFMEMORY;
    return data;
}

QSTATUS BrixScriptSaveCompiled(BrixScriptContext* ctx, BrixScriptModule* mod, const char16_t* path)
{
    if (!ctx || !mod || !path)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    size_t size;
    // The image is built before the file is opened, because opening for writing empties an
    // existing file.
    uint8_t* data = BrixScriptSaveCompiledToMemory(ctx, mod, &size);
    if (!data)
        return BsFail(ctx, BRIXSCRIPT_E_OUTOFMEMORY);
    FILE* f = QFileOpenW(path, "wb");
    if (!f) {
        BS_FREE(data);
        return BsFail(ctx, BRIXSCRIPT_E_OPEN);
    }
    bool ok = fwrite(data, 1, size, f) == size;
    // Buffered data may reach the disk only on closing, so a failed close counts as a failed
    // write. It stands first in the expression so that the file is closed even after a short
    // write.
    ok = fclose(f) == 0 && ok;
    BS_FREE(data);
    return ok ? QS_OK : BsFail(ctx, BRIXSCRIPT_E_FILE);
}

QSTATUS BrixScriptCheckLinks(BrixScriptContext* ctx, BrixScriptModule* mod)
{
    BsSettle(ctx);
    if (!ctx || !mod)
        return BsFail(ctx, BRIXSCRIPT_E_FAIL);
    return CheckFunctionLinks(ctx, mod, &mod->root);
}

char* BrixScriptListing(BrixScriptContext* ctx, BrixScriptModule* mod)
{
    if (!ctx || !mod)
        return NULL;
    std::string out;
    ListFunction(out, &mod->root);
    // The caller gets a copy of its own, as the string it was built in ends with this function.
    return BrixScriptStrDup(out.c_str(), out.size());
}
