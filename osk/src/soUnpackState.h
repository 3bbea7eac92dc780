#pragma once
#include <epoxy/gl.h>

// Sets the unpack row length and alignment an upload needs and puts back
// what the context had when the scope ends, so that a later upload in the
// same context is not read with this one's row length. Needs a current
// context for its whole life.
class soUnpackState {
public:
	soUnpackState(GLint alignment, GLint rowLength)
	{
		glGetIntegerv(GL_UNPACK_ALIGNMENT, &fAlignment);
		glGetIntegerv(GL_UNPACK_ROW_LENGTH, &fRowLength);
		glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
	}
	~soUnpackState()
	{
		glPixelStorei(GL_UNPACK_ALIGNMENT, fAlignment);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, fRowLength);
	}
	soUnpackState(const soUnpackState&) = delete;
	soUnpackState& operator=(const soUnpackState&) = delete;

private:
	GLint fAlignment = 4;
	GLint fRowLength = 0;
};
