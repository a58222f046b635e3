/* getdss.h: the survey extraction library libgetdss.so.
 *
 * The library cuts a field out of a folder of survey plates and writes it as a
 * 16-bit FITS file that carries both the plate's polynomial solution and a
 * linear WCS. Plain C; every entry point catches everything, so no C++
 * exception ever crosses it. Any library with this header may stand in.
 *
 * THE DATA LOCATION (dataDir) is a folder, searched with its sub-folders (up
 * to four levels below it; deeper folders are not looked into), of
 * plate files: FITS files named *.fits, *.fit, *.fts, optionally followed by
 * ".fz" (tile-compressed, RICE or HCOMPRESS). Each is a plate scan or a part
 * of one with the plate-solution keywords PLTRAH/M/S, PLTDECSN/D/M/S,
 * AMDX1..20, AMDY1..20, PPO3, PPO6, XPIXELSZ, YPIXELSZ and CNPIX1/2 (the corner
 * of the part on the full scan; 0 when absent). Other FITS files are passed
 * over. Only 16-bit (signed, or unsigned through BZERO 32768) and 8-bit plates
 * are cut; the result is 16-bit, with BZERO 32768 unless the plate is signed.
 *
 * THE PLATE INDEX lists every plate with its solution so that a request opens
 * only the plate it cuts from.
 *  - A survey may ship it as the file "getdss.idx" in the supplement directory
 *    (supplementDir, on read-only media for instance); it is then read as it
 *    is and never checked against the plates.
 *  - Otherwise the library builds it from the plate headers and keeps it in
 *    the user's cache folder ($XDG_CACHE_HOME, else ~/.cache) as
 *    veskavue/getdss-<key>.idx, the key derived from the data location's full
 *    path. It is rebuilt when any plate file or folder of the data location
 *    has changed since it was written (its contents, or its permissions,
 *    owner or links, so a plate that could not be read is looked at again),
 *    and written atomically (a temporary file renamed over it).
 *    With no writable cache folder it is built in memory for the call. It is
 *    never written into the supplement directory, which by default is the
 *    user's working folder.
 *
 * SOURCES (ImageRequest.source) choose the plates to search. A plate belongs
 * to the north when its path relative to the data location begins with a
 * folder named "north" or "n", to the south for "south" or "s" (any letter
 * case); a plate in neither kind of folder belongs to the north when its
 * centre declination (PLTDECSN) is "+", else to the south.
 *    0  none chosen: every plate
 *    1  "RealSky N": the northern plates
 *    2  "RealSky S": the southern plates
 *    3  "102 CD's DSS ": every plate
 *    4  "Realsky N+S": every plate
 * Any other value is a bad request.
 *
 * PLATE CHOICE. A plate holds a sky position when the position falls on the
 * plate's pixels (the polynomial inverted by Newton iteration to 0.001 pixel).
 * ImageExtract takes, among the plates that hold the whole field, the one
 * whose plate centre (PLTRA, PLTDEC) is nearest the target; when none holds
 * the whole field, the nearest one that holds the target; when none holds the
 * target, the nearest one that the field overlaps. Where no plate of the
 * chosen source overlaps the field the result is GETDSS_NO_PLATE.
 *
 * THE RESULT FILE is written to a temporary file beside resultFile and renamed
 * over it only when complete, so a failed request leaves an existing file as
 * it was and no partial file behind. An existing result keeps its permission
 * bits; a symbolic link is followed to the file it names; a result that is
 * read-only or no regular file (a FIFO, a device) is refused with
 * GETDSS_RESULT_NOT_WRITABLE. Field size: width / height arc minutes
 * divided by the plate's local scale at the target (arc seconds per pixel
 * along each axis) give the plate pixels, then image pixels = that / subsample
 * rounded to the nearest integer (at least 1); the cut's centre lies within
 * half a plate pixel of the target on each axis. Each image pixel is the mean
 * of subsample x subsample plate pixels, rounded to the nearest integer
 * (halves to even). Header: the plate's keywords (everything but the
 * structural, compression, WCS and DATAMIN/DATAMAX cards), then CNPIX1/2 of
 * the cut's corner on the full scan, SUBSAMP, DATAMIN/DATAMAX of the written
 * samples, CTYPE1/2 RA---TAN / DEC--TAN, EQUINOX 2000, CRPIX1/2 at the image
 * centre, CRVAL1/2 the polynomial's position there [deg], CDELT1/2 [deg/pixel]
 * and CROTA2 [deg] from the polynomial's local derivatives. The part of a
 * field that lies beyond the plate's edge is 0 and a COMMENT card says so.
 *
 * THE CUT'S HELPER. ImageExtract, ImageExtractFromPlate and
 * ImageExtractFromSurvey decode the plate (or the downloaded cut-out) in a
 * helper program, getdss-cut in the library file's folder, which the call
 * starts (posix_spawn, with the caller's environment and working folder, its
 * standard input, output and error /dev/null) and waits for: data that the
 * decoder cannot survive ends the helper, not the caller, and the call
 * returns GETDSS_PLATE_UNREADABLE; so does a cut that takes longer than two
 * minutes (its helper is then killed). Either way the temporary file is
 * removed. Without the helper program the result is GETDSS_INTERNAL.
 * GetPlateList and the building of the plate index read only plate headers,
 * in the caller's process.
 *
 * CALLS FROM SEVERAL THREADS. Every entry point may be called from several
 * threads at once; the calls share no state but the files in the user's
 * cache folder (the plate index, downloaded cut-outs), each written
 * atomically. Two calls writing the same resultFile at once leave
 * one of the two complete results. The library installs no signal handler
 * and changes no process-wide setting (locale, umask, working folder) of its
 * caller; it reaps only the helpers it started, and a caller that ignores
 * SIGCHLD loses nothing.
 *
 * WHAT IT PRINTS. Nothing on standard output. On standard error only the line
 * of a missing plate file described at promptForCd below.
 *
 * VERSIONS. GETDSS_VERSION is major * 10000 + minor * 100 + patch of this
 * header; GetdssVersion() gives that of the library loaded. The library file
 * is libgetdss.so.<major>: a new major number for a change that breaks
 * callers, a new minor one for an added entry point.
 */
#ifndef GETDSS_GETDSS_H
#define GETDSS_GETDSS_H

#include <stdint.h>

#define GETDSS_VERSION_MAJOR 1
#define GETDSS_VERSION_MINOR 2
#define GETDSS_VERSION_PATCH 0
#define GETDSS_VERSION \
  (GETDSS_VERSION_MAJOR * 10000 + GETDSS_VERSION_MINOR * 100 + GETDSS_VERSION_PATCH)

#if defined(GETDSS_BUILDING_LIBRARY)
#define GETDSS_API __attribute__((visibility("default")))
#else
#define GETDSS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result numbers of every entry point. */
enum GetdssResult {
  GETDSS_OK = 0,
  /* Bad request: a null record or text field (programName and the CD
   * prompts excepted), ra or dec not finite or |dec| above pi/2, width or
   * height not above 0 or above GETDSS_MAX_FIELD_ARCMIN, subsample not one of
   * 1, 2, 4, 5, 10, 20, 25, 50, 100, 250, source not 0..4, or a null or empty
   * plate name. */
  GETDSS_BAD_REQUEST = 1,
  /* The data location does not exist, is not a readable folder, or the
   * supplement directory's getdss.idx cannot be read or is malformed. */
  GETDSS_DATA_LOCATION = 2,
  /* No plate of the chosen source comes near the position (the field
   * overlaps none), or the plate named for ImageExtractFromPlate is not in
   * the index or does not overlap the field. */
  GETDSS_NO_PLATE = 3,
  /* The chosen plate's file is missing, cannot be opened, or its pixels
   * cannot be read in full (a truncated or damaged file). This is "the CD is
   * not in the drive": see promptForCd. Never a cut with zeros in their place. */
  GETDSS_PLATE_UNREADABLE = 4,
  /* The result file (or its temporary beside it) cannot be created or written. */
  GETDSS_RESULT_NOT_WRITABLE = 5,
  /* Out of memory or another failure inside the library. */
  GETDSS_INTERNAL = 6,
  /* The online results (ImageExtractFromSurvey, ResolveObjectName). Each
   * comes with its words in GetdssSurveyCall.message, given here: */
  /* "no network": the host is not found or the connection is refused. */
  GETDSS_NO_NETWORK = 7,
  /* "timed out after N s": N the service's timeout, or the connect limit
   * min(15, timeout) when no connection was made in that time. */
  GETDSS_TIMED_OUT = 8,
  /* "the service answered HTTP N": a final status outside 200..299. */
  GETDSS_HTTP_STATUS = 9,
  /* "the service sent no FITS file": an answer that does not begin with a
   * FITS primary header (an HTML error page with status 200, for instance). */
  GETDSS_NOT_FITS = 10,
  /* "the answer was cut short (R of N bytes)": fewer bytes than the
   * Content-Length announced, or than the FITS header's own size and data. */
  GETDSS_CUT_ANSWER = 11,
  /* "cancelled": the progress callback asked to stop. */
  GETDSS_CANCELLED = 12,
  /* "no survey named X": neither built in nor in surveys.conf (a malformed
   * surveys.conf is then named in parentheses). */
  GETDSS_UNKNOWN_SURVEY = 13,
  /* "the secure connection failed (...)" or "the service redirected to an
   * address not taken (...)": TLS verification failed (an untrusted or
   * wrong-host certificate, an unreadable SSL_CERT_FILE; curl's reason in
   * the parentheses), or a redirect from https to http at any hop ("from
   * https to http") or beyond 5 redirects ("more than 5 redirects"). */
  GETDSS_INSECURE = 14,
  /* "the service's FITS file has no DSS plate solution": a FITS answer
   * without the plate keywords listed under THE DATA LOCATION, or one whose
   * image is not 8- or 16-bit integer. */
  GETDSS_NO_PLATE_SOLUTION = 15,
  /* "the service sent an empty answer" */
  GETDSS_EMPTY_ANSWER = 16,
  /* "the name resolver does not know X" */
  GETDSS_NAME_NOT_FOUND = 17,
  /* "surveys.conf line N: ..." (with the file's full path): GetSurveyList's
   * report of a malformed file; the built-in services are listed all the
   * same and the file is not used. */
  GETDSS_SURVEY_CONFIG = 18,
  /* "the service sent no VOTable": a cone search's answer whose first element
   * is not VOTABLE (an HTML error page with status 200, for instance). */
  GETDSS_NOT_VOTABLE = 19
};

/* The largest field side accepted [arcmin]: more than a whole Schmidt plate. */
enum { GETDSS_MAX_FIELD_ARCMIN = 420 };

/* One request. The fields are those of the viewer's image request, in its
 * order; text fields are zero-terminated 8-bit texts, valid during the call. */
typedef struct ImageRequest {
  const char* supplementDir; /* folder of the supplement files ("/" at the end or not) */
  const char* dataDir;       /* the data location */
  const char* resultFile;    /* path of the FITS file to write */
  int32_t source;            /* 0..4, see SOURCES above */
  uint8_t promptForCd;       /* 1: report a missing plate file, see below */
  uint8_t reserved[3];       /* zero */
  int32_t subsample;         /* plate pixels per image pixel along each axis */
  double ra;                 /* field centre [rad] */
  double dec;                /* field centre [rad] */
  double width;              /* field width [arcmin], along the plate's x axis */
  double height;             /* field height [arcmin], along the plate's y axis */
  void* ownerWindow;         /* the caller's window; unused on Linux */
  const char* programName;   /* "VESKAVUE"; may be null */
  /* On Linux nothing is asked interactively. With promptForCd 1, a plate
   * file that is missing or cannot be opened is reported on standard error as one
   * line: programName ": " cdPromptStart " " <plate path> " " cdPromptEnd
   * (for example "VESKAVUE: Put RealSkyr CD nr. north/xp001.fits.fz in the
   * drive"), and the call returns GETDSS_PLATE_UNREADABLE. With 0, or when
   * either text is null, nothing is printed. */
  const char* cdPromptStart;
  const char* cdPromptEnd;
} ImageRequest;

enum { GETDSS_NAME_SIZE = 1024, GETDSS_ID_SIZE = 32 };

/* One plate that holds a position. Texts are zero-terminated and truncated to
 * fit (plates whose relative path does not fit are not indexed). */
typedef struct GetdssPlate {
  char name[GETDSS_NAME_SIZE];  /* path relative to the data location: the plate's name */
  char plateId[GETDSS_ID_SIZE]; /* PLATEID, trimmed */
  char label[GETDSS_ID_SIZE];   /* PLTLABEL, trimmed */
  double distance;              /* from the plate centre to the position [rad] */
  double x, y;                  /* the position on the file's pixels (1-based, FITS) */
  int32_t naxis1, naxis2;       /* the file's size [pixel] */
} GetdssPlate;

/* The library's GETDSS_VERSION. */
GETDSS_API int32_t GetdssVersion(void);

/* Cuts the field of *request and writes request->resultFile. Returns a
 * GetdssResult. */
GETDSS_API int32_t ImageExtract(const ImageRequest* request);

/* The plates of request->source that hold (request->ra, request->dec),
 * nearest plate centre first. Reads supplementDir, dataDir, source, ra, dec;
 * the other fields are not looked at. *count receives how many plates hold
 * the position; the first min(*count, capacity) are written to plates (which
 * may be null when capacity is 0). Returns a GetdssResult; 0 with *count 0
 * when no plate holds the position. */
GETDSS_API int32_t GetPlateList(const ImageRequest* request, GetdssPlate* plates, int32_t capacity,
                                int32_t* count);

/* As ImageExtract, but cuts from the plate named plateName (a name that
 * GetPlateList gives), whichever source the request names. */
GETDSS_API int32_t ImageExtractFromPlate(const ImageRequest* request, const char* plateName);

/* ONLINE SURVEYS. A survey service is a name, a title and a URL template.
 * Built in (https):
 *   STScI dss_search, https://archive.stsci.edu/cgi-bin/dss_search with
 *   v=<survey>&r={ra_hms}&d={dec_dms}&e=J2000&h={height_arcmin}&w={width_arcmin}&f=fits
 *   for poss1_red, poss1_blue, poss2ukstu_red, poss2ukstu_blue, poss2ukstu_ir, quickv;
 *   ESO's DSS server, https://archive.eso.org/dss/dss with
 *   ra={ra_hms}&dec={dec_dms}&equinox=J2000&x={width_arcmin}&y={height_arcmin}
 *   &mime-type=application/x-fits&Sky-Survey=<survey> as eso-dss1 (DSS1),
 *   eso-dss2-red, eso-dss2-blue, eso-dss2-infrared.
 *   CDS's HiPS trees (see HIPS below), each with its alaskybis mirror, at
 *   https://alasky.cds.unistra.fr/ + DSS/DSS2Merged (cds-dss2-red),
 *   DSS/DSS2-blue-XJ-S (cds-dss2-blue), DSS/DSS2-NIR (cds-dss2-infrared),
 *   DSS/DSSColor (cds-dss-colour, its JPEG tiles read as grey luminance),
 *   2MASS/J, 2MASS/H, 2MASS/K (cds-2mass-j, -h, -k), Pan-STARRS/DR1/g ... /y
 *   (cds-panstarrs-g, -r, -i, -z, -y);
 *   CDS's hips2fits service as hips2fits-dss2-red (hips, ra, dec, fov,
 *   width, height, projection=TAN, format=fits), whose answer, an image
 *   with its own WCS, is written as the result as it comes.
 * The placeholders: {ra_deg} {dec_deg} J2000 degrees with 7 decimals;
 * {ra_hms} "hh:mm:ss.ss"; {dec_dms} "+dd:mm:ss.s" (its '+' sent as %2B);
 * {width_arcmin} {height_arcmin} the request's sizes, at most 4 decimals;
 * {fov_deg} the width in degrees; {width_px} {height_px} the sizes in pixels
 * of subsample arc seconds.
 *
 * surveys.conf in $XDG_CONFIG_HOME/veskavue/ (else ~/.config/veskavue/)
 * adds services or replaces built-in ones, one INI section each:
 *     [name]            letters, digits, '_', '-', '.'
 *     title = text
 *     url = template    https:// or http://
 *     mirror = template another address of the same service (any number)
 *     hips = base       in place of url: a HiPS tree, an http(s) base URL or
 *                       a folder's absolute path (mirror lines add others)
 *     timeout = 60      whole request [s], 1..3600; connecting takes <= 15
 * '#' and ';' start comment lines. A section named like a built-in service
 * replaces it (keys left out keep the built-in values). The section [sesame]
 * sets the name resolver's url (placeholder {name}; default
 * https://cds.unistra.fr/cgi-bin/nph-sesame/-oI/SNV?{name}) and timeout. A
 * malformed file is not used at all: the built-in services stay.
 *
 * HIPS (IVOA HiPS 1.0 trees of FITS tiles, equatorial). The tree's
 * properties give hips_order, hips_order_min, hips_tile_width. The cut-out
 * is a gnomonic image centred on the request, north up, of width and height
 * in pixels of subsample times the native pixel (that of hips_order), from
 * the tiles of order hips_order - floor(log2(subsample)) (at least
 * hips_order_min) that its pixels' HEALPix cells fall in, fetched in parallel
 * and kept in THE CACHE, interpolated bilinearly between the four cells
 * around each pixel (blank cells left out); BITPIX -32, NaN where the tree
 * has no data, a TAN WCS (CRPIX at the centre, CDELT1 = -CDELT2, CROTA2 0,
 * LONPOLE 180, RADESYS ICRS), SUBSAMP and HIPSORD. No tile at all is
 * GETDSS_NO_PLATE, "the survey has no data here". The report's tiles
 * callback counts the tiles in hand.
 *
 * MIRRORS. A service's addresses are tried in order, its url first, then its
 * mirror lines (a section replacing a built-in service with mirror lines but
 * no url adds them to the built-in url): a refused connection, an unknown
 * host, a timeout, a status 500..599, an answer that is cut short, empty or
 * not a FITS file moves on to the next address; any other outcome is the
 * call's. When every address failed, the result and message are those of
 * the last one. The URL handed back is that of the address whose answer was
 * taken (or the last one tried).
 *
 * THE FETCH (libcurl): TLS peer and host verified, no redirect from https to
 * http at any hop of a chain, at most 5 redirects. The certificate
 * authorities are the system's unless the environment names others as
 * OpenSSL reads them: SSL_CERT_FILE, a PEM file of CA certificates that
 * takes the place of the system's bundle, and SSL_CERT_DIR, a folder of
 * hashed certificates (c_rehash); empty counts as unset. Verification is
 * never switched off. The answer is taken only when it is a FITS file
 * with the size it announces (Content-Length, and the header's own data
 * size) whose primary image is 8- or 16-bit with the DSS plate solution.
 * It is then cut as a local plate is: image pixels = the answer's pixels /
 * subsample, rounded down (at least 1), the block mean of subsample x
 * subsample pixels, the cut centred on the answer; written atomically as
 * under THE RESULT FILE, with DATAMIN/DATAMAX of the written samples,
 * CNPIX1/2 of the cut's corner, SUBSAMP and the linear WCS.
 *
 * THE CACHE: every answer taken is kept in $XDG_CACHE_HOME/veskavue/surveys/
 * (else ~/.cache/veskavue/surveys/) as <hash>.answer beside <hash>.url, keyed
 * by the URL; the same URL is then answered from it without the network.
 * Failed, cut, non-FITS answers and FITS files without a plate solution are
 * never kept. At most 1 GB; the entries used longest ago go first. Deleting
 * the folder empties it. Resolved names are kept there too. */

/* Called during a fetch about once a second and whenever data arrive:
 * received bytes, announced total (-1 when unknown). Nonzero cancels the
 * request (GETDSS_CANCELLED). Runs on the calling thread. */
typedef int32_t (*GetdssProgress)(void* context, int64_t received, int64_t total);

/* The caller's side of an online call; every pointer may be null. */
typedef struct GetdssSurveyCall {
  GetdssProgress progress;
  void* context; /* handed to progress */
  char* message; /* receives the result in words ("" on success) */
  int32_t messageSize;
  char* url; /* receives the URL asked for */
  int32_t urlSize;
  uint8_t urlOnly;     /* 1: fill url and return GETDSS_OK; nothing fetched */
  uint8_t reserved[7]; /* zero */
} GetdssSurveyCall;

enum {
  GETDSS_SURVEY_NAME_SIZE = 64,
  GETDSS_SURVEY_TITLE_SIZE = 128,
  GETDSS_SURVEY_URL_SIZE = 1024
};

typedef struct GetdssSurvey {
  char name[GETDSS_SURVEY_NAME_SIZE];
  char title[GETDSS_SURVEY_TITLE_SIZE];
  char urlTemplate[GETDSS_SURVEY_URL_SIZE];
  int32_t timeout; /* [s] */
} GetdssSurvey;

/* The survey services, built-in ones first in the order above, then those
 * surveys.conf adds. As GetPlateList: *count receives how many there are, the
 * first min(*count, capacity) are written. Returns GETDSS_OK, or
 * GETDSS_SURVEY_CONFIG with the built-in list and the bad line in message. */
GETDSS_API int32_t GetSurveyList(GetdssSurvey* surveys, int32_t capacity, int32_t* count,
                                 char* message, int32_t messageSize);

/* As ImageExtract, but the field comes from the online survey named survey:
 * reads resultFile, subsample, ra, dec, width, height (validated as for
 * ImageExtract); source, dataDir, supplementDir and the prompt fields are not
 * looked at. call may be null. */
GETDSS_API int32_t ImageExtractFromSurvey(const ImageRequest* request, const char* survey,
                                          const GetdssSurveyCall* call);

/* The J2000 position [deg] of an object name from the name resolver (the
 * [sesame] service; cached as survey answers are). GETDSS_NAME_NOT_FOUND
 * when it answers without a position. */
GETDSS_API int32_t ResolveObjectName(const char* name, double* raDeg, double* decDeg,
                                     const GetdssSurveyCall* call);

/* WHAT HAPPENED AND WHERE (1.2). ImageExtractFromSurveyReported and
 * ResolveObjectNameReported are the two calls above with a report beside
 * the call. GetdssSurveyCall.message keeps the words listed with the result
 * numbers; the report's text says what happened and where, NAME being the
 * service's host with ":port" when its URL gives one:
 *   "connection refused by HOST:PORT" (the port the scheme implies when the
 *       URL gives none), "host not found: HOST",
 *   "timed out after N s waiting for NAME", "HTTP N from NAME",
 *   "the answer is not a FITS file (TYPE from NAME)", TYPE the answer's
 *       media type ("no type" when it names none),
 *   "the answer from NAME was cut short (R of N bytes)",
 *   "NAME sent an empty answer",
 *   "the answer from NAME is larger than 256 MB",
 *   "a header line from NAME is longer than 16 kB (or all of them than 64 kB)",
 *   "the secure connection to NAME failed (...)",
 *   "NAME redirected to an address not taken (...)",
 *   "the FITS file from NAME has no DSS plate solution",
 *   "the survey has no data here" (GETDSS_NO_PLATE),
 *   and for every other result the words of message. When a service's
 *   mirrors were tried and all failed, the text of each address in the
 *   order tried, joined by "; ". "" on success. */

/* Called as tiles of a tiled survey arrive: the tiles in hand of the total
 * the field needs. Nonzero cancels (GETDSS_CANCELLED). Runs on the calling
 * thread. */
typedef int32_t (*GetdssTileProgress)(void* context, int32_t done, int32_t total);

/* What a reported call gives back beside GetdssSurveyCall; every pointer may
 * be null. */
typedef struct GetdssSurveyReport {
  char* text; /* receives what happened and where ("" on success) */
  int32_t textSize;
  int32_t reserved0;        /* zero */
  GetdssTileProgress tiles; /* called with GetdssSurveyCall.context */
  uint8_t reserved[8];      /* zero */
} GetdssSurveyReport;

/* ImageExtractFromSurvey with a report; report may be null. */
GETDSS_API int32_t ImageExtractFromSurveyReported(const ImageRequest* request, const char* survey,
                                                  const GetdssSurveyCall* call,
                                                  const GetdssSurveyReport* report);

/* ResolveObjectName with a report; report may be null. */
GETDSS_API int32_t ResolveObjectNameReported(const char* name, double* raDeg, double* decDeg,
                                             const GetdssSurveyCall* call,
                                             const GetdssSurveyReport* report);

/* THE CONE SEARCH. The catalogue services of the IVOA Simple Cone Search
 * 1.03: VizieR's gaia-dr3, ucac4 and tycho2 built in, more in surveys.conf
 * (a section with "cone = BASE-URL" in place of url). Fetched, cached,
 * timed out and reported as the image surveys are (the words and report
 * texts above; "no cone search named X" for GETDSS_UNKNOWN_SURVEY). */

/* The cone searches, as GetSurveyList lists the image surveys (urlTemplate
 * holds the base URL). */
GETDSS_API int32_t GetConeServiceList(GetdssSurvey* services, int32_t capacity, int32_t* count,
                                      char* message, int32_t messageSize);

/* The sources within radiusDeg (0 < radiusDeg <= 10) of raDeg, decDeg (ICRS
 * [deg]) from the cone search named service: the query base?RA=..&DEC=..&SR=..,
 * the answer checked to be a VOTable (GETDSS_NOT_VOTABLE otherwise) and
 * written whole to resultFile (GETDSS_RESULT_NOT_WRITABLE when it cannot
 * be; nothing half-written is left). call and report may be null. */
GETDSS_API int32_t ConeSearch(const char* service, double raDeg, double decDeg, double radiusDeg,
                              const char* resultFile, const GetdssSurveyCall* call,
                              const GetdssSurveyReport* report);

#ifdef __cplusplus
}
#endif

#endif /* GETDSS_GETDSS_H */
