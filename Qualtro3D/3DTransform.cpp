// A transform: its own matrix or one it is pointed at, and the moves that change it.
#include "Qualtro3D/3DObject.h"

#include "Qualtro3D/3DMath.h"
#include "Qualtro3D/3DWorld.h"

// Starts on its own matrix, set to identity, so moves work before any other matrix is attached.
C3DTransform::C3DTransform(WorldContext* context) : m_pContext(context), m_pMatrix(&m_matrix)
{
    MatrixIdentity(&m_matrix);
}

// Keeps the pointer without copying: later moves write straight into the caller's matrix, which
// must outlive its use here. Null turns the moves into no-ops.
void C3DTransform::SetMatrixPtr(C3DMatrix* matrix)
{
    m_pMatrix = matrix;
}

// Copies values into whichever matrix is current, so an attached outside matrix is overwritten
// too.
void C3DTransform::SetMatrix(const C3DMatrix* matrix)
{
    if (m_pMatrix && matrix)
        *m_pMatrix = *matrix;
}

// The own matrix still holds what it had before SetMatrixPtr; nothing is copied back from the
// outside one.
void C3DTransform::UseOwnMatrix()
{
    m_pMatrix = &m_matrix;
}

void C3DTransform::Identity()
{
    if (m_pMatrix)
        WorldMath(m_pContext)->Identity(m_pMatrix);
}

void C3DTransform::SetPosition(C3DVector position)
{
    if (m_pMatrix)
        WorldMath(m_pContext)->SetTranslation(m_pMatrix, &position);
}

void C3DTransform::Translate(C3DVector offset)
{
    if (m_pMatrix)
        WorldMath(m_pContext)->TranslateVector(m_pMatrix, &offset);
}

void C3DTransform::RotateZ(float angle)
{
    if (m_pMatrix)
        WorldMath(m_pContext)->RotateZ(m_pMatrix, angle);
}

void C3DTransform::ScaleUniform(float factor)
{
    if (m_pMatrix)
        WorldMath(m_pContext)->ScaleUniform(m_pMatrix, factor);
}

void C3DTransform::ScaleVector(C3DVector factors)
{
    if (m_pMatrix)
        WorldMath(m_pContext)->ScaleVector(m_pMatrix, &factors);
}

void C3DTransform::Scale(float x, float y, float z)
{
    if (m_pMatrix)
        WorldMath(m_pContext)->Scale(m_pMatrix, x, y, z);
}
