/*
 * Plays Ogg video by decoding it to 24-bit RGB and uploading frames to an engine texture, or
 * leaves playback to a host callback. A load takes over a stream, parses the headers, creates
 * texture and sound and decodes the first frame. Update then moves playback on: bytes become
 * pages, pages become packets per stream, and packets become pictures and one-second PCM blocks.
 * Time comes from the sound object when the file has usable sound, otherwise from the world's
 * frame step. Decoder state sits in one C3DVideoOggState that outlives Release and is freed by the
 * destructor.
 */
#include "Qualtro3D/3DVideo.h"

#include <cmath>
#include <cstring>
#include <new>

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "Qualtro3D/3DEngine.h"
#include "Qualtro3D/3DTexture.h"
#include "Qualtro3D/3DTimer.h"
#include "Qualtro3D/3DAudio.h"
#include "Qualtro3D/3DWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

namespace {

constexpr uint32_t kReadBlock = 8500;

const char16_t* LogPathOf(WorldContext* ctx) { return ctx ? ctx->m_szLogPath : nullptr; }

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95 is
// 64. Zero would pass that test, so it is ruled out first.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

inline uint8_t Clamp255(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// One U and one V sample serve a 2x2 block of pixels, hence the halved row and column. Strides are
// in bytes, and out must hold width * height * 3 bytes, with no padding between rows.
void ConvertYuv420ToRgb(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,
                        uint32_t width, uint32_t height, uint8_t* out)
{
    for (uint32_t row = 0; row < height; row++) {
        const uint8_t* yr = y + (ptrdiff_t)row * yStride;
        const uint8_t* ur = u + (ptrdiff_t)(row / 2) * uStride;
        const uint8_t* vr = v + (ptrdiff_t)(row / 2) * vStride;
        uint8_t* o = out + (size_t)row * width * 3;
        for (uint32_t x = 0; x < width; x++) {
            // 4768 is 298 * 16, so Y = 16 gives black. The constants below fold in the chroma bias
            // of 128 and a rounding half: 52224 is 409 * 128 - 128, and 39552 is 308 * 128 + 128.
            // For Y = 235 and U = V = 128, c is 65262, each sum is 65390, and the shift gives 255
            // in all three channels.
            int c = 298 * yr[x] - 4768;
            int U = ur[x / 2], V = vr[x / 2];
            o[0] = Clamp255((c + 409 * V - 52224) >> 8);
            o[1] = Clamp255((c + 39552 - 100 * U - 208 * V) >> 8);
            o[2] = Clamp255((c + 516 * (U - 128) + 128) >> 8);
            o += 3;
        }
    }
}

// ---------------------------------------------------------------------------------------------

C3DVideo::C3DVideo(WorldContext* context)
    : m_pContext(context), m_pTexture(nullptr), m_pSound(nullptr), m_nFlags(0), m_nValue(0), m_nBitsPerPixel(0),
      m_nWidth(0), m_nHeight(0), m_szName(nullptr), m_bActive(1)
{
}

C3DVideo::~C3DVideo()
{
    if (m_szName)
        QFREE(m_szName);
}

void C3DVideo::SetNameCopy(const char16_t* name)
{
    if (m_szName)
        QFREE(m_szName);
    m_szName = name ? StrDuplicateW(name) : nullptr;
}

void C3DVideo::SetRelativeName(const char16_t* path)
{
    if (!path) {
        SetNameCopy(nullptr);
        return;
    }
    int32_t off = m_pContext ? m_pContext->m_nRelativePathOffset : -1;
    // A negative offset keeps only the file name. Otherwise that many characters are skipped: with
    // 5, "data/intro.ogv" becomes "intro.ogv". An offset past the end keeps the whole path.
    if (off < 0)
        SetNameCopy(GetFileNameW(path));
    else if ((size_t)off <= StrLengthW(path))
        SetNameCopy(path + off);
    else
        SetNameCopy(path);
}

// Texture and sound belong to their engines and are destroyed through them; without the engine the
// pointer is only dropped. The name and m_bActive are kept.
QSTATUS C3DVideo::Release()
{
    m_nWidth = m_nHeight = 0;
    m_nBitsPerPixel = 0;
    if (m_pSound) {
        CAudioEngine* audio = GetWorldAudioEngine(m_pContext);
        if (audio)
            audio->DeleteAudioObject(m_pSound);
        m_pSound = nullptr;
    }
    if (m_pTexture) {
        if (m_pContext && m_pContext->m_p3DEngine)
            m_pContext->m_p3DEngine->DeleteTexture(m_pTexture, true);
        m_pTexture = nullptr;
    }
    return QS_OK;
}

QSTATUS C3DVideo::LoadFromAddress(const void*, uint32_t, const char16_t*, float) { return QS_FAIL; }
QSTATUS C3DVideo::LoadFromPacker(ResPacker*, float) { return QS_FAIL; }
QSTATUS C3DVideo::LoadFromFile(const char16_t*, float) { return QS_FAIL; }
bool C3DVideo::HasFrame() { return m_nBitsPerPixel != 0 || m_nWidth != 0 || m_nHeight != 0; }
bool C3DVideo::IsFinished() { return !m_bActive; }
void C3DVideo::Finish() { m_bActive = 0; }

// ---------------------------------------------------------------------------------------------

struct C3DVideoOggState {
    ogg_sync_state sync;
    ogg_page page;
    ogg_packet packet;
    bool syncReady;
    // Theora
    int theoraHeaders;  // 0: no video stream
    th_info ti;
    th_comment tc;
    th_setup_info* setup;
    th_dec_ctx* decoder;
    ogg_stream_state theoraStream;
    // timing
    double accumulator;   // game ticks
    double ticksPerFrame; // 30 / fps
    double framesPerTick; // fps / 30
    // End time of the last decoded frame; with sound, the next frame is due once videoClock
    // reaches it.
    double frameTimeMs;
    double totalTicks;
    // Vorbis
    int vorbisHeaders;    // 0: no sound stream
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    bool vorbisDecoding;
    ogg_stream_state vorbisStream;
    // PCM
    uint32_t pcmSize;
    uint32_t pcmFill;
    int16_t* pcm;
    // clocks (ms)
    int32_t soundClock;
    int32_t soundThreshold;
    int32_t soundTime;
    int32_t videoClock;
    // Set at the end of the data or when no buffer can be had, and kept until ClearDecoders, so
    // later reads return at once.
    bool inputEnded;
    uint8_t readBuffer[kReadBlock];
};

C3DVideoOgg::C3DVideoOgg(WorldContext* context)
    : C3DVideo(context), m_bPlaying(1), m_pFrame(nullptr), m_pStream(nullptr), m_pOgg(nullptr)
{
}

C3DVideoOgg::~C3DVideoOgg()
{
    // A virtual call in a destructor stays within this class, so this runs C3DVideoOgg::Release.
    // It needs the decoder state and must come before m_pOgg is deleted.
    Release();
    if (m_pOgg) {
        if (m_pOgg->syncReady)
            ogg_sync_clear(&m_pOgg->sync);
        th_info_clear(&m_pOgg->ti);
        th_comment_clear(&m_pOgg->tc);
        vorbis_info_clear(&m_pOgg->vi);
        vorbis_comment_clear(&m_pOgg->vc);
        delete m_pOgg;
    }
}

// Needs the sound object too, while HasSoundStream looks only at the headers. Load uses the latter
// because it picks the clock before the sound object exists.
bool C3DVideoOgg::HasSound() const { return m_pOgg && m_pOgg->vorbisHeaders && m_pSound; }

QSTATUS C3DVideoOgg::Init()
{
    if (!m_pOgg) {
        m_pOgg = new (std::nothrow) C3DVideoOggState;
        if (!m_pOgg)
            return QS_OUTOFMEMORY;
        memset((void*)m_pOgg, 0, sizeof(C3DVideoOggState));
    }
    ogg_sync_init(&m_pOgg->sync);
    m_pOgg->syncReady = true;
    vorbis_info_init(&m_pOgg->vi);
    vorbis_comment_init(&m_pOgg->vc);
    th_info_init(&m_pOgg->ti);
    th_comment_init(&m_pOgg->tc);
    return QS_OK;
}

// Brings the state back to what ParseHeaders expects, however far an earlier parse or playback
// got: flags, counts and pointers tell which library objects exist. The PCM buffer and the clocks
// are left to the callers.
void C3DVideoOgg::ClearDecoders()
{
    C3DVideoOggState* s = m_pOgg;
    if (!s)
        return;
    if (s->theoraHeaders) {
        ogg_stream_clear(&s->theoraStream);
        s->theoraHeaders = 0;
    }
    if (s->decoder) {
        th_decode_free(s->decoder);
        s->decoder = nullptr;
    }
    if (s->setup) {
        th_setup_free(s->setup);
        s->setup = nullptr;
    }
    th_comment_clear(&s->tc);
    th_info_clear(&s->ti);
    th_info_init(&s->ti);
    th_comment_init(&s->tc);
    if (s->vorbisDecoding) {
        // The block goes before the DSP state, and that before the vorbis_info below, since each
        // refers to the next.
        vorbis_block_clear(&s->vb);
        vorbis_dsp_clear(&s->vd);
        s->vorbisDecoding = false;
    }
    if (s->vorbisHeaders) {
        ogg_stream_clear(&s->vorbisStream);
        s->vorbisHeaders = 0;
    }
    vorbis_comment_clear(&s->vc);
    vorbis_info_clear(&s->vi);
    vorbis_info_init(&s->vi);
    vorbis_comment_init(&s->vc);
    if (s->syncReady)
        ogg_sync_reset(&s->sync);
    s->inputEnded = false;
}

// Keeps m_pOgg and its sync state, so the next Load skips Init.
QSTATUS C3DVideoOgg::Release()
{
    if (m_pOgg) {
        ClearDecoders();
        if (m_pOgg->pcm)
            QFREE(m_pOgg->pcm);
        m_pOgg->pcm = nullptr;
        m_pOgg->pcmSize = m_pOgg->pcmFill = 0;
    }
    if (m_pStream) {
        m_pStream->Close();
        delete m_pStream;
        m_pStream = nullptr;
    }
    if (m_pFrame) {
        QFREE(m_pFrame);
        m_pFrame = nullptr;
    }
    return C3DVideo::Release();
}

// Moves at most one block into the sync buffer; a stream of 20000 bytes gives 8500, 8500 and 3000.
// Returns false when nothing was added.
bool C3DVideoOgg::ReadInput()
{
    C3DVideoOggState* s = m_pOgg;
    if (s->inputEnded || !m_pStream)
        return false;
    // a pack entry shares the pack's file with every other load between two frames
    int64_t at = m_pStream->Tell();
    if (at >= 0)
        m_pStream->Seek(at, STREAM_SEEK_SET);
    // the last, shorter block is read too
    int64_t left = m_pStream->GetBytesLeft();
    uint32_t n = kReadBlock;
    if (left >= 0 && (uint64_t)left < n)
        n = (uint32_t)left;
    if (n == 0) {
        s->inputEnded = true;
        return false;
    }
    if (!m_pStream->Read(s->readBuffer, 1, n)) {
        // size unknown: take what is there byte by byte
        n = 0;
        while (n < kReadBlock && m_pStream->Read(s->readBuffer + n, 1, 1))
            n++;
        if (n == 0) {
            s->inputEnded = true;
            return false;
        }
    }
    char* buf = ogg_sync_buffer(&s->sync, n);
    if (!buf) {
        s->inputEnded = true;
        return false;
    }
    memcpy(buf, s->readBuffer, n);
    ogg_sync_wrote(&s->sync, n);
    return true;
}

bool C3DVideoOgg::QueuePages()
{
    C3DVideoOggState* s = m_pOgg;
    bool any = false;
    // Each page is offered to both streams. ogg_stream_pagein refuses a page with a foreign serial
    // number, and this is what separates video from sound.
    while (ogg_sync_pageout(&s->sync, &s->page) > 0) {
        any = true;
        if (s->theoraHeaders)
            ogg_stream_pagein(&s->theoraStream, &s->page);
        if (s->vorbisHeaders)
            ogg_stream_pagein(&s->vorbisStream, &s->page);
    }
    return any;
}

// Works in three stages: find the streams from their beginning-of-stream pages, collect the three
// header packets each codec needs, then build the decoders. A failure leaves the state partly
// built, to be cleared by a later Release or ClearDecoders.
QSTATUS C3DVideoOgg::ParseHeaders()
{
    C3DVideoOggState* s = m_pOgg;
    bool audio = GetWorldAudioEngine(m_pContext) != nullptr;
    bool done = false;
    while (!done) {
        if (!ReadInput())
            break;
        while (ogg_sync_pageout(&s->sync, &s->page) > 0) {
            // Beginning-of-stream pages come before all others, so the first different page ends
            // the search. It has already left the sync buffer and must be queued here, or its
            // packets would be lost.
            if (!ogg_page_bos(&s->page)) {
                if (s->theoraHeaders)
                    ogg_stream_pagein(&s->theoraStream, &s->page);
                if (s->vorbisHeaders)
                    ogg_stream_pagein(&s->vorbisStream, &s->page);
                done = true;
                break;
            }
            // Each logical stream is tried through a temporary state. If a codec accepts the first
            // packet, memcpy hands the buffers to the member and test must not be cleared;
            // otherwise it is cleared below.
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&s->page));
            ogg_stream_pagein(&test, &s->page);
            int got = ogg_stream_packetout(&test, &s->packet);
            if (got > 0 && !s->theoraHeaders && th_decode_headerin(&s->ti, &s->tc, &s->setup, &s->packet) > 0) {
                memcpy(&s->theoraStream, &test, sizeof(test));
                s->theoraHeaders = 1;
            } else if (got > 0 && audio && !s->vorbisHeaders &&
                       vorbis_synthesis_headerin(&s->vi, &s->vc, &s->packet) == 0) {
                memcpy(&s->vorbisStream, &test, sizeof(test));
                s->vorbisHeaders = 1;
            } else {
                ogg_stream_clear(&test);
            }
        }
    }
    if (!s->theoraHeaders)
        return QS_FAIL;
    // The counters run from 1 to 3, and 0 means the stream does not exist. Headers can span
    // several pages, so when packets run dry the loop queues one more page, or reads a block if no
    // page is complete.
    while ((s->theoraHeaders && s->theoraHeaders < 3) || (s->vorbisHeaders && s->vorbisHeaders < 3)) {
        int r;
        while (s->theoraHeaders && s->theoraHeaders < 3 &&
               (r = ogg_stream_packetout(&s->theoraStream, &s->packet)) != 0) {
            if (r < 0 || th_decode_headerin(&s->ti, &s->tc, &s->setup, &s->packet) <= 0)
                return QS_FAIL;
            s->theoraHeaders++;
        }
        while (s->vorbisHeaders && s->vorbisHeaders < 3 &&
               (r = ogg_stream_packetout(&s->vorbisStream, &s->packet)) != 0) {
            if (r < 0 || vorbis_synthesis_headerin(&s->vi, &s->vc, &s->packet) != 0)
                return QS_FAIL;
            s->vorbisHeaders++;
        }
        if ((s->theoraHeaders && s->theoraHeaders < 3) || (s->vorbisHeaders && s->vorbisHeaders < 3)) {
            if (ogg_sync_pageout(&s->sync, &s->page) > 0) {
                if (s->theoraHeaders)
                    ogg_stream_pagein(&s->theoraStream, &s->page);
                if (s->vorbisHeaders)
                    ogg_stream_pagein(&s->vorbisStream, &s->page);
            } else if (!ReadInput()) {
                return QS_FAIL;
            }
        }
    }
    s->decoder = th_decode_alloc(&s->ti, s->setup);
    th_setup_free(s->setup);
    s->setup = nullptr;
    // 65535 is the limit of the 16-bit m_nWidth and m_nHeight. Both frame rate parts must be
    // non-zero because Load computes fps and its inverse, and the RGB conversion handles only
    // 4:2:0.
    if (!s->decoder || s->ti.pixel_fmt != TH_PF_420 || s->ti.frame_width == 0 || s->ti.frame_height == 0 ||
        s->ti.frame_width > 65535 || s->ti.frame_height > 65535 || s->ti.fps_numerator == 0 ||
        s->ti.fps_denominator == 0)
        return QS_FAIL;
    // Sound outside these limits is dropped and the video plays on without it. They also bound the
    // PCM block at 2 channels * 2 bytes * 192000 = 768000 bytes.
    if (s->vorbisHeaders && (s->vi.channels < 1 || s->vi.channels > 2 || s->vi.rate <= 0 || s->vi.rate > 192000)) {
        WriteLog(LogPathOf(m_pContext), 0,
                 u"# Ogg logical Vorbis audio stream ERROR : Unsupported number of audio channels (%d)\n",
                 s->vi.channels);
        ogg_stream_clear(&s->vorbisStream);
        s->vorbisHeaders = 0;
        vorbis_comment_clear(&s->vc);
        vorbis_info_clear(&s->vi);
        vorbis_info_init(&s->vi);
        vorbis_comment_init(&s->vc);
    }
    if (s->vorbisHeaders) {
        if (vorbis_synthesis_init(&s->vd, &s->vi) != 0)
            return QS_FAIL;
        vorbis_block_init(&s->vd, &s->vb);
        s->vorbisDecoding = true;
    }
    return QS_OK;
}

// Needs m_pStream to be open. Does not clean up on failure; LoadStream calls Release for that.
QSTATUS C3DVideoOgg::Load(float volume)
{
    if (!m_pOgg && QFailed(Init()))
        return QS_OUTOFMEMORY;
    C3DVideoOggState* s = m_pOgg;
    QSTATUS st = ParseHeaders();
    if (QFailed(st))
        return st;
    double fps = (double)s->ti.fps_numerator / s->ti.fps_denominator;
    WriteLog(LogPathOf(m_pContext), 0, u"# Ogg logical Theora video stream %dx%d %.02f fps\n", (int)s->ti.pic_width,
             (int)s->ti.pic_height, fps);
    if ((m_nFlags & VIDEO_FLAG_POW2) && m_pContext && m_pContext->m_bPowerOfTwoTextures &&
        (!IsPowerOfTwo(s->ti.frame_width) || !IsPowerOfTwo(s->ti.frame_height))) {
        m_pContext->m_nLastError = QS_VIDEONOTPOW2;
        return QS_VIDEONOTPOW2;
    }
    s->framesPerTick = fps / 30.0;
    s->ticksPerFrame = 30.0 / fps;
    // without sound, frames come every 30 / fps ticks; the first one at once
    s->accumulator = HasSoundStream() ? 0.0 : 2.0 * s->ticksPerFrame;
    s->totalTicks = 0.0;
    s->frameTimeMs = 0.0;
    C3DEngine* engine = m_pContext ? m_pContext->m_p3DEngine : nullptr;
    m_pTexture = engine ? engine->CreateTexture(9, TEXTYPE_SPRITE) : nullptr;
    if (!m_pTexture)
        return QS_FAIL;
    m_nWidth = (uint16_t)s->ti.frame_width;
    m_nHeight = (uint16_t)s->ti.frame_height;
    m_nBitsPerPixel = 24;
    m_pFrame = (uint8_t*)QCALLOC((size_t)m_nWidth * m_nHeight, 3);
    if (!m_pFrame) {
        if (m_pContext)
            m_pContext->m_nLastError = QS_OUTOFMEMORY;
        return QS_OUTOFMEMORY;
    }
    if (QFailed(m_pTexture->MakeFromRaw(m_nWidth, m_nHeight, 24, m_pFrame, nullptr))) {
        WriteLog(LogPathOf(m_pContext), 0, u"# C3DVideoOgg::Load failed! Can't make from raw texture %dx%d\n",
                 (int)m_nWidth, (int)m_nHeight);
        return QS_FAIL;
    }
    if (s->vorbisHeaders) {
        WriteLog(LogPathOf(m_pContext), 0, u"# Ogg logical Vorbis audio stream %d channel(s) %ld Hz\n", s->vi.channels,
                 s->vi.rate);
        CAudioEngine* audio = GetWorldAudioEngine(m_pContext);
        m_pSound = audio ? audio->CreateAudioObject(0, 0) : nullptr;
        // One second of 16-bit samples: stereo at 44100 Hz takes 2 * 2 * 44100 = 176400 bytes.
        s->pcmSize = (uint32_t)(s->vi.channels * 2 * s->vi.rate);
        s->pcmFill = 0;
        s->pcm = (int16_t*)QCALLOC(s->pcmSize, 1);
        if (!m_pSound || !s->pcm ||
            QFailed(m_pSound->CreateStream((uint32_t)s->vi.channels, (uint32_t)s->vi.rate, (uint32_t)s->vi.rate,
                                           s->pcm, nullptr))) {
            WriteLog(LogPathOf(m_pContext), 0, u"# C3DVideoOgg::Load failed! Can't make from raw sound\n");
            return QS_FAIL;
        }
        m_pSound->SetVolume(volume);
        s->soundThreshold = 1000;
        // Gets two blocks out early. Leaving elapsed time aside, the first DecodeFrame finds 2001
        // > 1000, sends a block and leaves 1001; the next call sends another and leaves 1. After
        // that a block is due for each further second played.
        s->soundClock = 2001;
        s->videoClock = 0;
    }
    return DecodeFrame() < 0 ? QS_FAIL : QS_OK;
}

bool C3DVideoOgg::HasSoundStream() const { return m_pOgg && m_pOgg->vorbisHeaders != 0; }

// Returns true once pcm holds a full second. On false the samples so far stay, and the next call
// goes on from pcmFill after more pages were queued.
bool C3DVideoOgg::FillPcm()
{
    C3DVideoOggState* s = m_pOgg;
    s->soundTime = (int32_t)(vorbis_granule_time(&s->vd, s->vd.granulepos) * 1000.0);
    int channels = s->vi.channels;
    while (s->pcmFill < s->pcmSize) {
        float** pcm;
        int n = vorbis_synthesis_pcmout(&s->vd, &pcm);
        if (n > 0) {
            // Counted in samples per channel. What does not fit stays in the decoder for the next
            // block, because vorbis_synthesis_read is told only what was taken.
            uint32_t room = (s->pcmSize - s->pcmFill) / (2 * channels);
            uint32_t take = (uint32_t)n < room ? (uint32_t)n : room;
            int16_t* out = s->pcm + s->pcmFill / 2;
            for (uint32_t i = 0; i < take; i++)
                for (int c = 0; c < channels; c++) {
                    // Full scale maps to 32000: 0.5 becomes 16000, and an overshoot of 1.2 gives
                    // 38400 and is cut to 32000. The cut must come before the cast, which is
                    // undefined for values outside int16_t.
                    float v = std::floor(pcm[c][i] * 32000.0f + 0.5f);
                    v = v > 32000.0f ? 32000.0f : v < -32000.0f ? -32000.0f : v;
                    *out++ = (int16_t)v;
                }
            vorbis_synthesis_read(&s->vd, (int)take);
            s->pcmFill += take * 2 * channels;
            continue;
        }
        if (ogg_stream_packetout(&s->vorbisStream, &s->packet) > 0) {
            if (vorbis_synthesis(&s->vb, &s->packet) == 0)
                vorbis_synthesis_blockin(&s->vd, &s->vb);
            continue;
        }
        return false;
    }
    return true;
}

// Decodes queued packets until the frame count reaches targetFrames. From the start with a target
// of 5.0, frames 0 to 3 are passed over and frame 4 ends the loop, as 4 + 1 reaches 5. Late frames
// must still be decoded because later ones are predicted from them. False means the packets ran
// out; gotFrame is set even then if a frame was decoded.
bool C3DVideoOgg::DecodeVideo(double targetFrames, bool* gotFrame)
{
    // Frames are counted whole: frame n ends at n + 1 frames, and a difference below a millionth of a
    // frame is rounding, not lateness.
    constexpr double FRAME_TOLERANCE = 1e-6;
    C3DVideoOggState* s = m_pOgg;
    while (ogg_stream_packetout(&s->theoraStream, &s->packet) > 0) {
        ogg_int64_t granule = 0;
        int r = th_decode_packetin(s->decoder, &s->packet, &granule);
        if (r != 0 && r != TH_DUPFRAME)
            continue;
        s->frameTimeMs = th_granule_time(s->decoder, granule) * 1000.0;
        *gotFrame = true;
        if ((double)(th_granule_frame(s->decoder, granule) + 1) >= targetFrames - FRAME_TOLERANCE)
            return true;
    }
    return false;
}

// Hands the block to the sound object and empties it. The division is a whole-number one, so a
// full block takes exactly 1000 ms off soundClock. Does nothing when no samples were collected.
void C3DVideoOgg::SendPcm()
{
    C3DVideoOggState* s = m_pOgg;
    if (!s->pcmFill || !m_pSound)
        return;
    uint32_t frames = s->pcmFill / (2 * s->vi.channels);
    m_pSound->UpdateAudioFromRaw((uint32_t)s->vi.channels, (uint32_t)s->vi.rate, frames, s->pcm);
    s->pcmFill = 0;
    s->soundClock -= (int32_t)(frames / (uint32_t)s->vi.rate) * 1000;
}

// One playback step: advance the clocks, decide whether a PCM block or a frame is due, then pull
// input until both are served. QS_FAIL after decoding has begun means the video ran out; sound
// that ends earlier is no error.
QSTATUS C3DVideoOgg::DecodeFrame()
{
    C3DVideoOggState* s = m_pOgg;
    if (!s || !s->decoder)
        return QS_FAIL;
    bool sound = HasSound() && s->vorbisDecoding;
    bool soundDue = false, videoDue = false;
    double fps = (double)s->ti.fps_numerator / s->ti.fps_denominator;
    double target;  // frames that should have been shown by now
    if (sound) {
        // Reports the time since its previous call, so it is read once per step and feeds both
        // clocks.
        uint32_t e = m_pSound->GetElapsedMs();
        s->soundClock += (int32_t)e;
        s->videoClock += (int32_t)e;
        soundDue = s->soundClock > s->soundThreshold;
        videoDue = s->videoClock >= s->frameTimeMs;
        // At 25 fps frame 0 ends at 40 ms. If videoClock is 100 by the next step, the target is
        // 2.5, so frame 1 is decoded but only frame 2 is shown.
        target = s->videoClock * fps / 1000.0;
    } else {
        double step = m_pContext ? m_pContext->m_dFrameStep : 0.0;
        s->accumulator += step;
        s->totalTicks += step;
        if (s->accumulator >= s->ticksPerFrame) {
            videoDue = true;
            // The surplus is dropped here, but totalTicks keeps it, so the target lets DecodeVideo
            // catch up by decoding more than one frame.
            s->accumulator = 0.0;
        }
        target = s->totalTicks * fps / TIMER_TICKS_PER_SECOND;
    }
    bool soundOk = !soundDue, videoOk = !videoDue, gotFrame = false;
    while (!soundOk || !videoOk) {
        if (!soundOk && FillPcm())
            soundOk = true;
        if (!videoOk && DecodeVideo(target, &gotFrame))
            videoOk = true;
        if (soundOk && videoOk)
            break;
        if (QueuePages())
            continue;
        if (ReadInput()) {
            QueuePages();
            continue;
        }
        // input ended
        if (!soundOk) {
            if (s->pcmFill > 0) {
                // Silence fills the last partial block, so it too counts as a full second in
                // SendPcm.
                memset((uint8_t*)s->pcm + s->pcmFill, 0, s->pcmSize - s->pcmFill);
                s->pcmFill = s->pcmSize;
            }
            soundOk = true;  // the sound has ended
        }
        if (!videoOk) {
            SendPcm();
            return QS_FAIL;  // the video has ended
        }
    }
    if (gotFrame) {
        th_ycbcr_buffer yuv;
        if (th_decode_ycbcr_out(s->decoder, yuv) == 0) {
            ConvertYuv420ToRgb(yuv[0].data, yuv[0].stride, yuv[1].data, yuv[1].stride, yuv[2].data, yuv[2].stride,
                               m_nWidth, m_nHeight, m_pFrame);
            if (m_pTexture)
                m_pTexture->UpdateFromRaw(m_nWidth, m_nHeight, 24, m_pFrame);
        }
    }
    SendPcm();
    return QS_OK;
}

QSTATUS C3DVideoOgg::RestartForLoop()
{
    // start again from the first page with fresh decoder states and clocks
    C3DVideoOggState* s = m_pOgg;
    if (!m_pStream || !m_pStream->Rewind())
        return QS_FAIL;
    ClearDecoders();
    s->pcmFill = 0;
    QSTATUS st = ParseHeaders();
    if (QFailed(st))
        return st;
    // m_pFrame and the texture still have the size made by Load, so another frame size would not
    // fit them.
    if (s->ti.frame_width != m_nWidth || s->ti.frame_height != m_nHeight)
        return QS_FAIL;
    s->accumulator = HasSound() ? 0.0 : 2.0 * s->ticksPerFrame;
    s->totalTicks = 0.0;
    s->frameTimeMs = 0.0;
    s->videoClock = 0;
    s->soundTime = 0;
    return QS_OK;
}

// Returns QS_OK even when playback ends; the end shows through IsFinished.
QSTATUS C3DVideoOgg::Update()
{
    if (!m_bActive || !m_bPlaying)
        return QS_OK;
    if (QFailed(DecodeFrame())) {
        bool looped = (m_nValue & VIDEO_VALUE_LOOP) && QSucceeded(RestartForLoop());
        if (looped) {
            DecodeFrame();  // the first frame at once, as a load shows it
        } else {
            if (m_pSound)
                m_pSound->Stop();
            m_bActive = 0;
            m_bPlaying = 0;
        }
    }
    if (m_pSound && m_bActive && !m_pSound->IsPlaying())
        m_pSound->Play();
    return QS_OK;
}

// Takes the new stream (NULL when it could not be made), opens it and loads from it; everything
// is released on failure.
QSTATUS C3DVideoOgg::LoadStream(CStream* stream, float volume)
{
    m_pStream = stream;
    if (!m_pStream || QFailed(m_pStream->Open())) {
        Release();
        return QS_FAIL;
    }
    QSTATUS s = Load(volume);
    if (QFailed(s)) {
        Release();
        // Release has run by now, so the code was saved first. Failures other than these two are
        // reduced to QS_FAIL.
        return s == QS_VIDEONOTPOW2 || s == QS_OUTOFMEMORY ? s : QS_FAIL;
    }
    return QS_OK;
}

// An earlier video is released first, even when data is null. The name changes only on success, so
// a failed load leaves the old one.
QSTATUS C3DVideoOgg::LoadFromAddress(const void* data, uint32_t size, const char16_t* name, float volume)
{
    Release();
    if (!data)
        return QS_FAIL;
    QSTATUS s = LoadStream(new (std::nothrow) CStreamStatic(STREAM_READ, const_cast<void*>(data), size, 0), volume);
    if (QSucceeded(s))
        SetNameCopy(name);
    return s;
}

QSTATUS C3DVideoOgg::LoadFromPacker(ResPacker* pak, float volume)
{
    Release();
    if (!pak)
        return QS_FAIL;
    QSTATUS s = LoadStream(new (std::nothrow) CStreamPacker(STREAM_READ, pak), volume);
    if (QSucceeded(s))
        SetNameCopy(pak->szEntryName);
    return s;
}

QSTATUS C3DVideoOgg::LoadFromFile(const char16_t* path, float volume)
{
    Release();
    if (!path)
        return QS_FAIL;
    QSTATUS s = LoadStream(new (std::nothrow) CStreamFile(STREAM_READ, path), volume);
    if (QSucceeded(s))
        SetRelativeName(path);
    return s;
}

QSTATUS C3DVideoOgg::Play()
{
    m_bPlaying = 1;
    return QS_OK;
}

QSTATUS C3DVideoOgg::Pause()
{
    m_bPlaying = 0;
    return QS_OK;
}

// Clears m_bActive as well, which Play does not set again, so unlike Pause this is not undone by
// Play.
QSTATUS C3DVideoOgg::Stop()
{
    m_bPlaying = 0;
    m_bActive = 0;
    return QS_OK;
}

QSTATUS C3DVideoOgg::Rewind()
{
    return m_pStream && m_pStream->Rewind() ? QS_OK : QS_FAIL;
}

uint32_t C3DVideoOgg::GetTimeMs() { return m_pOgg ? (uint32_t)m_pOgg->frameTimeMs : 0; }

// ---------------------------------------------------------------------------------------------

PFN_VIDEOHOST C3DVideoNative::s_pfnHost = nullptr;

C3DVideoNative::C3DVideoNative(WorldContext* context) : C3DVideo(context), m_bShowing(0) {}

C3DVideoNative::~C3DVideoNative() {}

QSTATUS C3DVideoNative::Release()
{
    if (m_bActive && m_bShowing) {
        if (s_pfnHost)
            s_pfnHost(VIDEO_HOST_STOP, 0);
        m_bActive = 0;
        m_bShowing = 0;
    }
    return C3DVideo::Release();
}

QSTATUS C3DVideoNative::Update()
{
    if (m_bActive) {
        // The host gets the address of m_bActive and can clear it to report the end; m_bShowing
        // then follows. If Finish clears the flag instead, the next Update sends a single STOP.
        if (s_pfnHost)
            s_pfnHost(VIDEO_HOST_POLL, (uintptr_t)&m_bActive);
        m_bShowing = m_bActive;
    } else if (m_bShowing) {
        if (s_pfnHost)
            s_pfnHost(VIDEO_HOST_STOP, 0);
        m_bShowing = 0;
    }
    return QS_OK;
}

QSTATUS C3DVideoNative::LoadFromFile(const char16_t* path, float volume)
{
    SetRelativeName(path);
    if (s_pfnHost) {
        // Volume goes out before PLAY, as whole percent: 0.5 becomes 50. PLAY passes m_szName
        // itself, which this object frees when the name changes or the object is destroyed.
        s_pfnHost(VIDEO_HOST_VOLUME, (uintptr_t)(int32_t)(volume * 100.0f));
        s_pfnHost(VIDEO_HOST_PLAY, (uintptr_t)m_szName);
    }
    return QS_OK;
}
