/*
 * Fills and empties the label table: LoadLabels first releases what an earlier load left, reads
 * the file through ReadGroupFile, and sets the loaded mark only when the result succeeded.
 */
#include "HiddenObjects/src.v3/Labels.h"

#include "HiddenObjects/src.v3/Groups.h"

QSTATUS CLabels::LoadLabels()
{
    Release();
    QSTATUS result = LoadGroupFile(
        m_pContext, u"groups/_labels_groups.raw", u"# CLabels::LoadLabels failed! missing file \"%s\"\n",
        [](CStream* stream, void* table) {
            return ReadGroupFile(stream, ResolveSceneReference, ((CLabels*)table)->m_pContext,
                                 &((CLabels*)table)->m_table);
        },
        this);
    m_bLoaded = QSucceeded(result);
    return result;
}

QSTATUS CLabels::Release()
{
    m_table.Free();
    m_bLoaded = 0;
    return QS_OK;
}
