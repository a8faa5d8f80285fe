// Saves one chunk through a routine and reads it back from the saved bytes: for the state that
// managers keep in profile chunks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "QualtroUtils/Chunk.h"

// The bytes of a document holding one chunk of that id, filled by write (false: no bytes).
inline std::vector<uint8_t> SaveOneChunk(int32_t id, const std::function<bool(CChunkDocument&, CChunk*)>& write)
{
    CStreamStatic out(STREAM_MEMORY | STREAM_GROW | STREAM_READ | STREAM_WRITE, nullptr, 0, 0);
    if (QFailed(out.Open()))
        return {};
    CChunkDocument doc(&out, 0);
    CChunk* chunk = doc.CreateChunk(id, nullptr);
    if (!chunk || !write(doc, chunk) || !doc.Save())
        return {};
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

// The document over saved bytes and its first chunk.
struct LoadedChunk {
    std::vector<uint8_t> bytes;
    std::unique_ptr<CStreamStatic> stream;
    std::unique_ptr<CChunkDocument> doc;
    CChunk* chunk = nullptr;

    explicit LoadedChunk(std::vector<uint8_t> saved) : bytes(std::move(saved))
    {
        stream.reset(new CStreamStatic(STREAM_READ, bytes.data(), (uint32_t)bytes.size(), 0));
        if (QFailed(stream->Open()))
            return;
        doc.reset(new CChunkDocument(stream.get(), 0));
        chunk = doc->ReadFirstChunk();
    }
    ~LoadedChunk()
    {
        doc.reset();
        if (stream)
            stream->Close();
    }
};
