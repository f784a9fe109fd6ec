#pragma once

// FFmpeg plumbing shared by the media readers: every input is opened through `openInput`, so none can
// be steered to another protocol or reach the network.

extern "C" {
#include <libavformat/avformat.h>
}

#include <QtCore/QString>

#include <memory>

namespace TesselVideoFFmpeg {

struct FormatContextDeleter
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using FormatContextPointer = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

/// Opens `path` as a local file (never as another protocol, whatever the name looks like) and
/// reads its stream information. Null with `avError` set when FFmpeg cannot.
FormatContextPointer openInput(const QString &path, int *avError);

/// The first video stream that is not attached cover art; -1 when there is none.
int firstVideoStream(const AVFormatContext *context);

/// Whether any stream holds audio.
bool hasAudioStream(const AVFormatContext *context);

/// The scale and rotation entries a, b, c, d of a stream's display matrix; the identity when it has none.
struct DisplayTransform
{
    double a = 1, b = 0, c = 0, d = 1;
};
DisplayTransform displayTransform(const AVStream *stream);

/// Quarter turns clockwise (0 to 3) that make the stream's pictures upright, as the ffmpeg
/// command line turns them: the display matrix's rotation rounded to a multiple of 90°.
int clockwiseQuarterTurns(const AVStream *stream);

/// The coded size with the sample aspect ratio applied to the width (when one is set).
struct NaturalSize
{
    double width = 0, height = 0;
};
NaturalSize naturalSize(const AVStream *stream);

/// The upright displayed size: the natural size through the display transform, in absolute values.
NaturalSize uprightSize(const AVStream *stream);

/// The declared frame rate: the average rate, else the real base rate, else 0, at single precision.
double nominalFrameRate(const AVStream *stream);

/// The file's duration in seconds; NaN when it declares none.
double durationSeconds(const AVFormatContext *context);

/// FFmpeg's text for an error code.
QString errorText(int avError);

} // namespace TesselVideoFFmpeg
