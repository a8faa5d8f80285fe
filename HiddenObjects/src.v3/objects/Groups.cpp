/*
 * Opens the group and label files for the table managers and turns their item references into
 * scene indices. LoadGroupFile owns the stream: it opens it, lets the given reader fill the table,
 * then closes and deletes it whatever the result. ResolveSceneReference is the callback that the
 * reader uses for each reference, and its scope supplies the world and the file name for reports.
 */
#include "HiddenObjects/src.v3/objects/Groups.h"

#include "HiddenObjects/src.v3/objects/SceneObjects.h"
#include "HiddenObjects/src.v3/objects/ScriptCall.h"
#include "Qualtro3D/3DWorld.h"
#include "Qualtro3D_ToolBox/ManagedWorld/AutoLoaders.h"
#include "Qualtro3D_ToolBox/ManagedWorld/ManagedWorld.h"
#include "QualtroUtils/UtilsStream.h"
#include "QualtroUtils/UtilsString.h"

QSTATUS LoadGroupFile(WorldContext* ctx, const char16_t* file, const char16_t* missingLine,
                      QSTATUS (*read)(CStream* stream, void* table), void* table)
{
    CManagedWorld* world = static_cast<CManagedWorld*>(ctx->m_pWorld);
    char16_t name[WORLD_TEXT_SIZE];
    uint32_t source = world->GetDataFileSource();
    // These two sources look the file up by its bare name; the others need the data folder in
    // front of it.
    if (source == LOAD_SOURCE_MEMORY || source == LOAD_SOURCE_PACKER)
        WorldCopyText(name, WORLD_TEXT_SIZE, file);
    else
        StrFormatW(name, WORLD_TEXT_SIZE, u"%s%s", ctx->m_szDataFolder, file);
    // A missing file is no error: the opener's message must not outlive it.
    char16_t message[WORLD_TEXT_SIZE];
    WorldCopyText(message, WORLD_TEXT_SIZE, ctx->m_szLastError);
    CStream* stream = world->OpenConstructionStream(name, (uint16_t)GROUP_FILE_VERSION, world->m_szAppNameNarrow, 1);
    if (!stream) {
        WorldCopyText(ctx->m_szLastError, WORLD_TEXT_SIZE, message);
        WriteLog(ctx->m_szLogPath, 0, missingLine, name);
        return QS_OK;
    }
    QSTATUS result = read(stream, table);
    stream->Close();
    delete stream;
    if (result == QS_INVALIDDATA)
        WorldSetFileError(ctx, CONSTRUCTION_INVALID, name);
    if (result == QS_OUTOFMEMORY)
        ctx->m_nLastError = QS_OUTOFMEMORY;
    // The message for invalid data is already set, so callers get the general failure; other
    // results pass unchanged.
    return result == QS_INVALIDDATA ? QS_FAIL : result;
}

QSTATUS ResolveSceneReference(void* scope, const char* reference, int32_t* objectIndex, int32_t* elementIndex)
{
    const SceneReferenceScope* in = (const SceneReferenceScope*)scope;
    CSceneObjects* objects = GetSceneObjects(in->context);
    // Without an objects manager, a reference counts as unresolved and is reported like an unknown
    // item.
    QSTATUS result = objects ? objects->ResolveElementReference(reference, objectIndex, elementIndex) : QS_FAIL;
    if (QFailed(result))
        ReportTableError(in->context, in->file, u"no item \"%S\", skipped", reference);
    return result;
}
